// Hostile input for one expression element, sent through its Calculate and
// ChangeExpression inputs as the project sends it: texts at and far past the
// 16-bit position limit, nesting far past the bound, every byte value in
// every place a character can stand, end marks and NULs inside the text, and
// every host control word a thread can have. Whatever arrives, the element
// answers with exactly one output, and the host's control word comes back as
// it was with nothing pending (ElementUnderTest checks that on every call).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/element.h"
#include "element_fixture.h"
#include "evaluate.h"
#include "platform/exception.h"

namespace zemath::test {
namespace {

using Fires = std::vector<Fired>;

// "1+1+...+1" with n ones: 2n - 1 characters, value n.
std::string Ones(int n) {
  std::string s = "1";
  for (int i = 1; i < n; ++i) s += "+1";
  return s;
}

// ------------------------------------------------------------------ lengths

// Pos is 16 bits: 32,766 characters before the end mark still scan; one more,
// or a million, is stored and fails as a syntax error after Pos was set to 1,
// so the element is marked failed (Pos 0) like after any syntax error.
TEST(HostileText, LengthsAroundThePositionLimit) {
  ElementUnderTest t;
  std::string longest = Ones(16383) + " ";  // 32,766 characters
  ASSERT_EQ(longest.size(), 32766u);
  EXPECT_EQ(t.Run(longest.c_str(), None()), Fires{Result(16383.0)});
  EXPECT_EQ(t.e.Pos, -1);

  std::string over = longest + " ";  // 32,767
  EXPECT_EQ(t.Run(over.c_str(), None()), Fires{Error(0)});
  EXPECT_EQ(t.e.Pos, 0);
  EXPECT_EQ(t.e.ExprText.size(), over.size() + 1);  // stored as it came

  std::string million = Ones(500000);  // 999,999 characters
  million += "+";
  EXPECT_EQ(t.Run(million.c_str(), Int(1)), Fires{Error(0)});
  EXPECT_EQ(t.e.Pos, 0);

  // What follows the first end mark is never scanned, however long.
  std::string marked = "%1*2" + std::string(1, kEndMark) + million;
  TData text;
  text.Kind = dkString;
  text.StrValue = text::New(marked);
  FireLink(t.change, text);
  EXPECT_EQ(t.Calculate(Int(21)), Fires{Result(42.0)});

  // The element stays usable.
  EXPECT_EQ(t.Run("%0 + 1", None()), Fires{Result(43.0)});
}

// Far past the nesting bound, parentheses, function calls, indices and signs
// fail as syntax errors, at once, without exhausting the stack.
TEST(HostileText, NestingFarPastTheBound) {
  const int n = 100000;
  auto repeat = [](const std::string& s, int count) {
    std::string r;
    r.reserve(s.size() * count);
    while (count-- > 0) r += s;
    return r;
  };
  const std::string texts[] = {
      std::string(n, '('),                                   // never closed
      std::string(n, '(') + "1" + std::string(n, ')'),       // closed
      repeat("sin(", n) + "1" + std::string(n, ')'),         // function calls
      repeat("max(1,", n) + "1" + std::string(n, ')'),       // later arguments
      repeat("-(", n) + "1" + std::string(n, ')'),           // signs and parentheses
      repeat("%1[", n / 3),                                  // indices
      repeat("%1(", n / 3) + "1" + std::string(n / 3, ')'),  // call forms
  };
  ElementUnderTest t;
  auto start = std::chrono::steady_clock::now();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 12));
    EXPECT_EQ(t.Run(text.c_str(), Int(1)), Fires{Error(0)});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // A long chain of powers is no nesting: it runs to its end (overflowing
  // to infinity under the default masks).
  EXPECT_EQ(t.Run(("2" + repeat("^2", 10000)).c_str(), None()), Fires{ResultBits(kInfinity)});
}

// ---------------------------------------------------------------- byte values

// The classes of the tokenizer's table, written out here independently.
enum class Cls { Blank, EndMark, Digit, Point, Op, Punct, ExpLetter, Name, Other };

Cls ClassOf(unsigned b) {
  if (b == 9 || b == 32) return Cls::Blank;
  if (b == 1) return Cls::EndMark;
  if (b >= '0' && b <= '9') return Cls::Digit;
  if (b == '.') return Cls::Point;
  if (b == '*' || b == '+' || b == '-' || b == '/' || b == '^') return Cls::Op;
  if (b == '%' || b == '(' || b == ')' || b == ',' || b == '[' || b == ']') return Cls::Punct;
  if (b == 'e' || b == 'E') return Cls::ExpLetter;
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 192) return Cls::Name;
  return Cls::Other;
}

// What a text with byte b in it must give: a syntax error, or the same as
// another, plain text (whose value the grammar tests pin down).
struct Expect {
  bool syntax;
  std::string same;
};
Expect Syntax() { return {true, {}}; }
Expect Same(std::string s) { return {false, std::move(s)}; }

std::string Str(unsigned b) { return std::string(1, static_cast<char>(b)); }

// A template with the byte in one position class, and its expected outcome.
struct Place {
  const char* name;
  std::string (*text)(unsigned b);
  Expect (*expect)(unsigned b);
};

const Place kPlaces[] = {
    {"alone", [](unsigned b) { return Str(b); },
     [](unsigned b) {
       Cls c = ClassOf(b);
       if (c == Cls::Digit) return Same(Str(b));
       if (b == 'e' || b == 'E') return Same("e");
       return Syntax();
     }},
    {"before an operand", [](unsigned b) { return Str(b) + "3"; },
     [](unsigned b) {
       switch (ClassOf(b)) {
         case Cls::Blank: return Same("3");
         case Cls::Digit: return Same(std::to_string(10 * (b - '0') + 3));
         case Cls::Point: return Same(".3");
         default: return b == '+' ? Same("3") : b == '-' ? Same("-3") : Syntax();
       }
     }},
    {"between operands", [](unsigned b) { return "7" + Str(b) + "2"; },
     [](unsigned b) {
       switch (ClassOf(b)) {
         case Cls::EndMark: return Same("7");
         case Cls::Digit: return Same(std::to_string(702 + 10 * (b - '0')));
         case Cls::Point: return Same("7.2");
         case Cls::ExpLetter: return Same("700");
         case Cls::Op: return Same(b == '+' ? "9" : b == '-' ? "5" : b == '*' ? "14" : b == '/' ? "3.5" : "49");
         default: return Syntax();
       }
     }},
    {"after an operator", [](unsigned b) { return "2*" + Str(b) + "3"; },
     [](unsigned b) {
       switch (ClassOf(b)) {
         case Cls::Blank: return Same("6");
         case Cls::Digit: return Same(std::to_string(2 * (10 * (b - '0') + 3)));
         case Cls::Point: return Same("2*.3");
         default: return Syntax();  // a sign after an operator, too
       }
     }},
    {"in an exponent", [](unsigned b) { return "1e" + Str(b) + "2"; },
     [](unsigned b) {
       Cls c = ClassOf(b);
       if (c == Cls::Blank || b == '+') return Same("100");
       if (c == Cls::Digit) return Same("10^" + std::to_string(10 * (b - '0') + 2));
       if (b == '-') return Same("10^(-2)");
       return Syntax();
     }},
    {"in a name", [](unsigned b) { return "s" + Str(b) + "n(0)"; },
     [](unsigned b) { return b == 'i' || b == 'I' ? Same("0") : Syntax(); }},
    {"after %", [](unsigned b) { return "%" + Str(b) + "0"; },
     [](unsigned b) {
       Cls c = ClassOf(b);
       if (c == Cls::Blank || b == '0') return Same("%0");
       return Syntax();  // %10 ... %90 are past ArgCount
     }},
    {"inside parentheses", [](unsigned b) { return "(" + Str(b) + ")"; },
     [](unsigned b) {
       if (ClassOf(b) == Cls::Digit) return Same(Str(b));
       if (b == 'e' || b == 'E') return Same("e");
       return Syntax();
     }},
    {"at the end", [](unsigned b) { return "4" + Str(b); },
     [](unsigned b) {
       switch (ClassOf(b)) {
         case Cls::Blank:
         case Cls::EndMark:
         case Cls::Point: return Same("4");
         case Cls::Digit: return Same(std::to_string(40 + (b - '0')));
         default: return Syntax();
       }
     }},
};

std::string Show(const Outcome& o) {
  return o.ok ? "bits " + std::to_string(o.bits) : "error " + std::to_string(o.code);
}

TEST(HostileText, EveryByteInEveryPositionClass) {
  for (uint16_t cw : {0x037F, 0x1332}) {
    for (const Place& place : kPlaces) {
      for (unsigned b = 0; b < 256; ++b) {
        std::string text = place.text(b);
        Expect want = place.expect(b);
        Outcome got = EvaluateText(text, cw);
        std::string expected = want.syntax ? "error 34" : Show(EvaluateText(want.same, cw));
        EXPECT_EQ(Show(got), expected) << "byte " << b << " " << place.name << ", under " << cw;
      }
    }
  }
}

// The end mark ends the text wherever it stands; a NUL is an ordinary
// unlisted character, not an end.
TEST(HostileText, EndMarkAndNulInsideTheText) {
  ElementUnderTest t;
  auto change = [&](const std::string& s) {
    TData text;
    text.Kind = dkString;
    text.StrValue = text::New(s);
    FireLink(t.change, text);
  };
  change(std::string("1+2\x01") + "garbage(((");
  EXPECT_EQ(t.Calculate(None()), Fires{Result(3.0)});
  change(std::string("1+2\x01\x01") + "+5");
  EXPECT_EQ(t.Calculate(None()), Fires{Result(3.0)});
  change(std::string("\x01") + "1");
  EXPECT_EQ(t.Calculate(None()), Fires{Error(0)});
  change(std::string("1+2\0+3", 6));
  EXPECT_EQ(t.Calculate(None()), Fires{Error(0)});
  change(std::string("\0", 1));
  EXPECT_EQ(t.Calculate(None()), Fires{Error(0)});
  // A request's text is converted up to its end, NULs and marks included:
  // TextToReal skips what is not a digit, point or exponent.
  TData request;
  request.Kind = dkString;
  request.StrValue =
      text::New(std::string("2\0"
                            "5\x01"
                            "1",
                            5));
  change("%1");
  {
    HostControlWordScope host(0x037F);
    FireLink(t.calculate, request);
  }
  EXPECT_EQ(t.fired.back(), Result(251.0));
}

// ------------------------------------------------------------ control words

// Every combination of the six mask bits, the three precisions and the four
// rounding modes, with texts that raise each exception: the evaluation fails
// (error kind 1) exactly when the exception it raises is unmasked, and after
// every request the host's word is as it was with nothing pending.
struct FaultRow {
  const char* text;
  Value request;
  uint16_t raises;  // the exception flags the evaluation raises, masked
  bool (*failsAnyway)(uint16_t cw);
};

bool Never(uint16_t) { return false; }
// "7 div 0.4": 0.4 rounds to 0, an integer division by zero, unless upward.
bool DivisorRoundsToZero(uint16_t cw) { return (cw & 0x0C00) != 0x0800; }

constexpr uint16_t kIE = 0x01, kDE = 0x02, kZE = 0x04, kOE = 0x08, kUE = 0x10, kPE = 0x20;

TEST(HostileFpu, EveryMaskPrecisionAndRoundingMode) {
  const FaultRow rows[] = {
      {"1+2", None(), 0, Never},
      {"1/3", None(), kPE, Never},
      {"sqrt(-1)", None(), kIE, Never},
      {"ln(0)", None(), kZE | kPE, Never},
      {"exp(1000)", None(), kOE | kPE, Never},
      {"2^(-1074)", None(), kUE, Never},  // exact, tiny: fails only where underflow is unmasked
      {"%1+0", RealPattern(kSignallingNaN), kIE, Never},
      {"%1*1", RealPattern(kSmallestDenormal), kDE | kUE, Never},
      {"7 div 0.4", None(), kPE, DivisorRoundsToZero},
  };
  const uint16_t precisions[] = {0x0000, 0x0200, 0x0300};
  const uint16_t roundings[] = {0x0000, 0x0400, 0x0800, 0x0C00};
  ElementUnderTest t;
  int words = 0;
  for (uint16_t masks = 0; masks < 64; ++masks) {
    for (uint16_t pc : precisions) {
      for (uint16_t rc : roundings) {
        uint16_t cw = 0x0040 | masks | pc | rc;
        ++words;
        for (const FaultRow& row : rows) {
          bool fails = (row.raises & ~masks) != 0 || row.failsAnyway(cw);
          Fires got = t.Run(row.text, row.request, cw);
          ASSERT_EQ(got.size(), 1u);
          EXPECT_EQ(got[0].point, fails ? 1 : 0) << row.text << " under " << cw;
          if (fails) {
            EXPECT_EQ(got[0], Error(1)) << row.text << " under " << cw;
          }
        }
      }
    }
  }
  EXPECT_EQ(words, 64 * 3 * 4);
}

}  // namespace
}  // namespace zemath::test
