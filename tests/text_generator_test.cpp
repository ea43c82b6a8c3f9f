// The text generator: the same sequence from the same seed, and a mix that
// reaches what comparisons of two evaluation modes need: every function, every
// form of argument reference, every fault and syntax errors, evaluated on an
// element set up as the library's project sets it up; and request values of
// every class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "evaluate.h"
#include "platform/exception.h"
#include "text_generator.h"

namespace zemath {
namespace {

using test::TextGenerator;
using Value = test::GeneratedValue;

TEST(TextGenerator, SameSeedSameSequence) {
  TextGenerator a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    std::string t = a.Text();
    ASSERT_EQ(t, b.Text());
    differs |= t != c.Text();
    Value va = a.RequestValue(), vb = b.RequestValue();
    c.RequestValue();
    ASSERT_EQ(va.kind, vb.kind);
    ASSERT_EQ(va.integer, vb.integer);
    ASSERT_EQ(va.realBits, vb.realBits);
    ASSERT_EQ(va.text, vb.text);
  }
  EXPECT_TRUE(differs);
}

// What a corpus of texts holds, and what they evaluate to under the words a
// comparison uses: each fault must be reached, not hidden behind a syntax
// error.
TEST(TextGenerator, TextsReachEveryFunctionFormAndFault) {
  TextGenerator gen(1);
  std::set<std::string> names;
  std::set<int> codes;  // error codes seen, -1 for a result
  bool indexedCall = false, item = false, cell = false, longSum = false;
  for (int i = 0; i < 3000; ++i) {
    std::string text = gen.Text();
    ASSERT_EQ(text.find_first_of(std::string("\n\0", 2)), std::string::npos) << text;
    std::string lower;
    for (char c : text) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    for (size_t p = 0; (p = lower.find('(', p)) != std::string::npos; ++p) {
      size_t q = p;
      while (q > 0 && lower[q - 1] >= 'a' && lower[q - 1] <= 'z') --q;
      if (q < p) names.insert(lower.substr(q, p - q));
    }
    for (size_t p = 0; (p = lower.find('%', p)) != std::string::npos; ++p) {
      if (p + 2 >= lower.size() || lower[p + 1] < '0' || lower[p + 1] > '3') continue;
      if (lower[p + 2] == '(') indexedCall = true;
      if (lower[p + 2] != '[') continue;
      // An item, or a cell when a comma stands at the brackets' own depth.
      bool comma = false;
      for (size_t q = p + 3, depth = 0; q < lower.size() && !(depth == 0 && lower[q] == ']'); ++q) {
        if (lower[q] == '(' || lower[q] == '[') ++depth;
        if ((lower[q] == ')' || lower[q] == ']') && depth > 0) --depth;
        comma |= depth == 0 && lower[q] == ',';
      }
      (comma ? cell : item) = true;
    }
    longSum |= std::count(text.begin(), text.end(), '+') > 100;

    for (uint16_t cw : {0x037F, 0x1332, 0x1322}) {
      test::TextElement t;  // in radians
      t.e.SetArgCount(2);
      test::Outcome o = t.Evaluate(text, cw);
      codes.insert(o.ok ? -1 : o.code);
    }
  }
  for (const char* f : {"cos", "sin", "tg",   "ctg",   "arccos", "arcsin", "arctg",  "arcctg", "atan", "ch",
                        "sh",  "th",  "cth",  "arcch", "arcsh",  "arcth",  "arccth", "log",    "lg",   "ln",
                        "exp", "sqr", "sqrt", "abs",   "sign",   "round",  "frac",   "trunc",  "min",  "max"})
    EXPECT_TRUE(names.count(f)) << f;
  EXPECT_TRUE(indexedCall && item && cell && longSum);
  for (int code : {-1, int(errSyntax), int(errNoData), int(errIntegerDivide), int(errInvalidOp), int(errZeroDivide),
                   int(errOverflow), int(errUnderflow)})
    EXPECT_TRUE(codes.count(code)) << code;
}

TEST(TextGenerator, RequestValuesOfEveryClass) {
  TextGenerator gen(1);
  std::set<std::string> classes;
  for (int i = 0; i < 2000; ++i) {
    Value v = gen.RequestValue();
    uint64_t magnitude = v.realBits & 0x7FFFFFFFFFFFFFFFull;
    switch (v.kind) {
      case Value::kNone: classes.insert("none"); break;
      case Value::kInteger: classes.insert(v.integer < 0 ? "negative integer" : "integer"); break;
      case Value::kText: classes.insert("text"); break;
      case Value::kReal:
        if (v.realBits == 0)
          classes.insert("+0");
        else if (v.realBits == 0x8000000000000000ull)
          classes.insert("-0");
        else if (v.realBits == 0xBFF0000000000000ull)
          classes.insert("-1");
        else if (magnitude < 0x0010000000000000ull)
          classes.insert("denormal");
        else if (magnitude == 0x0010000000000000ull)
          classes.insert("smallest normal");
        else if (magnitude == 0x7FEFFFFFFFFFFFFFull)
          classes.insert("largest");
        else if (magnitude == 0x7FF0000000000000ull)
          classes.insert("infinity");
        else if (magnitude > 0x7FF0000000000000ull)
          classes.insert(std::string(v.realBits >> 63 ? "-" : "+") +
                         (v.realBits & 0x0008000000000000ull ? "quiet NaN" : "signalling NaN"));
        break;
    }
  }
  EXPECT_EQ(classes, (std::set<std::string>{"none", "integer", "negative integer", "text", "+0", "-0", "-1", "denormal",
                                            "smallest normal", "largest", "infinity", "+quiet NaN", "-quiet NaN",
                                            "+signalling NaN", "-signalling NaN"}));
}

// The batch VALUE field reads back as the same value in zecalc's syntax.
TEST(TextGenerator, BatchValues) {
  Value v;
  EXPECT_EQ(test::BatchValue(v), "none");
  v.kind = Value::kInteger;
  v.integer = -2147483647 - 1;
  EXPECT_EQ(test::BatchValue(v), "i:-2147483648");
  v.kind = Value::kReal;
  for (auto [bits, text] : {std::pair<uint64_t, const char*>{0x8000000000000000ull, "r:-0"},
                            {0x0000000000000001ull, "r:5e-324"},
                            {0xFFF0000000000000ull, "r:-inf"},
                            {0xFFF8000000000000ull, "r:-nan"},
                            {0x3FB999999999999Aull, "r:0.1"}}) {
    v.realBits = bits;
    EXPECT_EQ(test::BatchValue(v), text);
  }
  // A NaN that no decimal text names goes by its bits.
  for (auto [nan, text] : {std::pair<uint64_t, const char*>{0x7FF0000000000001ull, "x:7FF0000000000001"},
                           {0xFFF4000000000000ull, "x:FFF4000000000000"},
                           {0x7FF8000000000001ull, "x:7FF8000000000001"}}) {
    v.realBits = nan;
    EXPECT_EQ(test::BatchValue(v), text);
  }
  v.kind = Value::kText;
  v.text = "1.5";
  EXPECT_EQ(test::BatchValue(v), "s:1.5");
}

}  // namespace
}  // namespace zemath
