// A deterministic generator of expression texts and request values, for tests
// that evaluate the same input two ways and compare the results bit for bit.
// The same seed gives the same sequence on every target. It uses only the
// standard library, so host-free tools can share it.
//
//   TextGenerator gen(seed);
//   std::string text = gen.Text();
//   GeneratedValue value = gen.RequestValue();
//
// Texts mix well-formed expressions (every literal form, the constants, all
// thirty functions, argument references in every form, every operator, signs
// and parentheses, blanks) with syntax errors (truncated texts, stray tokens
// and bytes), numeric faults of each kind and long sums. A text never holds
// a line feed or a zero byte; it may hold tabs, which are blanks.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zemath::test {

// A value that comes with a calculate request, as the generator makes it.
struct GeneratedValue {
  enum Kind : uint8_t { kNone, kInteger, kReal, kText } kind = kNone;
  int32_t integer = 0;
  uint64_t realBits = 0;  // the real as its bit pattern
  std::string text;
};

class TextGenerator {
 public:
  explicit TextGenerator(uint64_t seed) : state_(seed) {}

  // One expression text.
  std::string Text() {
    switch (Below(20)) {
      case 0:
      case 1: return Truncated();
      case 2:
      case 3: return WithStray();
      case 4:
      case 5: return WithFault();
      case 6: return LongSum();
      default: return Sum(0, true);
    }
  }

  // One number literal as the tokenizer reads it: an integer, or a real with
  // a point, an exponent or both, in any of their written forms.
  std::string Literal() {
    switch (Below(12)) {
      // clang-format off
      case 0: return Digits(1 + Below(4));                                 // 7, 0042
      case 1: return Pick({"0", "007", "2147483647", "2147483648", "4294967296", "10000000000"});
      case 2: return Join({Digits(1 + Below(8)), ".", Digits(Below(6))});  // 1.25, 5.
      case 3: return "." + Digits(1 + Below(6));                           // .5
      case 4: return Join({Zeros(Below(4)), Digits(1 + Below(3)), ".", Digits(1 + Below(3))});  // 000.5
      // clang-format on
      case 5:  // around the end of the exact whole part: 2^24 / 10
        return Join(
            {Pick({"1677715", "1677716", "1677721", "16777215", "16777216", "16777217"}), ".", Digits(Below(3))});
      case 6: return Join({Digits(19 + Below(12)), ".", Digits(Below(3))});  // a whole part past 2^63
      case 7: return Join({Digits(Below(2)), ".", Digits(20 + Below(30))});  // a long fraction
      case 8: return Join({Mantissa(), Exponent()});
      case 9:  // 1.5 E + 3
        return Join({Mantissa(), Blanks(1), Below(2) ? "E" : "e", Blanks(1), Pick({"", "+", "-"}), Blanks(1),
                     Digits(1 + Below(2))});
      case 10:  // the edges of the range: overflow, denormals, underflow to 0
        return Pick({"1e308", "1.7976931348623157e308", "1e309", "1e400", "2.2250738585072014e-308", "1e-310",
                     "4.9406564584124654e-324", "1e-330", "1e-400"});
      default: return Join({Digits(1 + Below(3)), ".", Digits(1 + Below(3)), Exponent()});
    }
  }

  // A request value: nothing, an integer, a real of any class (zeros,
  // denormals, the ends of the normal range, infinities, quiet and
  // signalling NaNs of both signs) or a text.
  GeneratedValue RequestValue() {
    GeneratedValue v;
    switch (Below(8)) {
      case 0: return v;
      case 1:
        v.kind = GeneratedValue::kInteger;
        v.integer = Below(2) ? static_cast<int32_t>(Next()) : static_cast<int32_t>(Below(21)) - 10;
        if (Below(4) == 0) v.integer = Below(2) ? INT32_MIN : INT32_MAX;
        return v;
      case 2:
      case 3:
      case 4:
        v.kind = GeneratedValue::kReal;
        v.realBits = RealBits();
        return v;
      default:
        v.kind = GeneratedValue::kText;
        v.text = Below(3) ? Literal()
                          : Pick({"", "-1", "-2.5", "+3", "abc", " 12", "1.2.3", "1e", "-1e400", "\xC0\xFF", "%1"});
        return v;
    }
  }

  // A number in [0, n), n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  // splitmix64: small, fast, and the same on every target.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // The parts in the order written: the elements of a braced list are
  // evaluated left to right, where the operands of + are not, so the draws
  // happen in the same order with every compiler.
  static std::string Join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& part : parts) s += part;
    return s;
  }
  std::string Pick(std::initializer_list<const char*> choices) {
    return choices.begin()[Below(static_cast<uint32_t>(choices.size()))];
  }
  template <size_t N>
  std::string PickOf(const char* const (&choices)[N]) {
    return choices[Below(N)];
  }

  std::string Digits(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }
  static std::string Zeros(uint32_t n) { return std::string(n, '0'); }
  // Mostly nothing; now and then a space or a tab, up to max of them.
  std::string Blanks(uint32_t max) {
    std::string s;
    if (Below(4) == 0)
      for (uint32_t i = 0, n = 1 + Below(max); i < n; ++i) s += Below(4) ? ' ' : '\t';
    return s;
  }
  std::string Mantissa() {
    switch (Below(3)) {
      case 0: return Digits(1 + Below(3));
      case 1: return Digits(1 + Below(3)) + ".";
      default: return Join({Digits(Below(2)), ".", Digits(1 + Below(4))});
    }
  }
  std::string Exponent() { return Join({Below(2) ? "e" : "E", Pick({"", "+", "-"}), Digits(1 + Below(3))}); }

  uint64_t RealBits() {
    switch (Below(10)) {
      // clang-format off
      case 0: return Below(2) ? 0 : 0x8000000000000000ull;                      // +-0
      case 1: return Below(2) ? 0xBFF0000000000000ull : 0x3FF0000000000000ull;  // -1, 1
      // clang-format on
      case 2: {  // denormals
        uint64_t sign = Below(2) ? 0 : 0x8000000000000000ull;
        return sign | (Below(2) ? 1 + Below(16) : Next() & 0x000FFFFFFFFFFFFFull);
      }
      case 3: return Below(2) ? 0x7FF0000000000000ull : 0xFFF0000000000000ull;  // +-inf
      case 4: {  // quiet NaNs: the default one, or any sign and payload
        if (Below(2)) return 0x7FF8000000000000ull;
        uint64_t nan = Below(2) ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
        return nan | (1 + Below(1000));
      }
      case 5: {  // signalling NaNs
        uint64_t nan = Below(2) ? 0x7FF0000000000000ull : 0xFFF0000000000000ull;
        return nan | (1 + Below(0x7FFFF));
      }
      case 6: {  // values of note: small ones, integral ones past 32 bits, the ends of the normal range
        static constexpr uint64_t kOfNote[] = {0x4004000000000000ull /* 2.5 */,
                                               0x4014000000000000ull /* 5 */,
                                               0xC024000000000000ull /* -10 */,
                                               0x41E0000000000000ull /* 2^31 */,
                                               0x43E0000000000000ull /* 2^63 */,
                                               0x7FEFFFFFFFFFFFFFull /* the largest */,
                                               0xFFEFFFFFFFFFFFFFull /* -largest */,
                                               0x5FF0000000000000ull /* 2^512: its square overflows */,
                                               0x0010000000000000ull /* the smallest normal */,
                                               0x8010000000000000ull /* -smallest normal */};
        return kOfNote[Below(10)];
      }
      default: return Next();  // any pattern
    }
  }

  // sum -> product { ("+" | "-") product }. A sign may start an operand only
  // where the token before is not an operator character.
  std::string Sum(int depth, bool signAllowed) {
    std::string s = Product(depth, signAllowed);
    for (uint32_t n = Below(3); n > 0; --n)
      s += Join({Blanks(2), Below(2) ? "+" : "-", Blanks(2), Product(depth, false)});
    return s;
  }
  std::string Product(int depth, bool signAllowed) {
    std::string s = Power(depth, signAllowed);
    for (uint32_t n = Below(6) < 4 ? 0 : 1 + Below(2); n > 0; --n) {
      switch (Below(4)) {
        case 0: s += Join({Blanks(1), "*", Blanks(1), Power(depth, false)}); break;
        case 1: s += Join({Blanks(1), "/", Blanks(1), Power(depth, false)}); break;
        case 2: s += Join({" ", Pick({"div", "DIV", "Div"}), " ", Power(depth, true)}); break;
        default: s += Join({" ", Pick({"mod", "MOD"}), " ", Power(depth, true)}); break;
      }
    }
    return s;
  }
  std::string Power(int depth, bool signAllowed) {
    std::string s = Signed(depth, signAllowed);
    if (Below(6) == 0) s += Join({Blanks(1), "^", Blanks(1), Signed(depth, false)});
    return s;
  }
  std::string Signed(int depth, bool signAllowed) {
    std::string sign;
    if (signAllowed && Below(4) == 0) sign = Pick({"-", "+", "- "});
    return sign + Primary(depth);
  }

  std::string Primary(int depth) {
    // Deeper down, leaves only, so that every text stays short.
    uint32_t choice = depth >= 2 ? Below(9) : Below(16);
    if (choice <= 5) return Literal();
    switch (choice) {
      case 6: return Pick({"pi", "e", "PI", "E", "Pi"});
      case 7:
      case 8: return Join({"%", Blanks(1), Pick({"0", "1", "2", "3", "00", "1", "1", "2"})});
      case 9:
      case 10: return Join({"(", Blanks(1), Sum(depth + 1, true), Blanks(1), ")"});
      case 11: return IndexedReference(depth);
      case 12: return Fault();
      default: return Call(depth);
    }
  }

  // %n(i), %n[i] and %n[i, j]: no library link answers them.
  std::string IndexedReference(int depth) {
    std::string s = "%" + Pick({"0", "1", "2", "3"});
    switch (Below(3)) {
      case 0: return s + "(" + Sum(depth + 1, true) + ")";
      case 1: return s + "[" + Sum(depth + 1, true) + "]";
      default: return Join({s, "[", Sum(depth + 1, true), ",", Blanks(1), Sum(depth + 1, true), "]"});
    }
  }

  // A function with an argument list of its own arity, its name in any case.
  std::string Call(int depth) {
    static constexpr const char* kOneArgument[] = {"cos", "sin", "tg",  "ctg", "arccos", "arcsin", "arctg", "arcctg",
                                                   "ch",  "sh",  "th",  "cth", "arcch",  "arcsh",  "arcth", "arccth",
                                                   "lg",  "ln",  "exp", "sqr", "sqrt",   "abs",    "sign"};
    std::string name;
    uint32_t arguments = 1;
    switch (Below(8)) {
      // clang-format off
      case 0: name = Pick({"atan", "log"}); arguments = 2; break;
      case 1: name = Pick({"round", "frac", "trunc"}); arguments = 1 + Below(2); break;
      case 2: name = Pick({"min", "max"}); arguments = 1 + Below(5); break;
      // clang-format on
      default: name = PickOf(kOneArgument); break;
    }
    if (Below(6) == 0) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    std::string s = Join({name, Blanks(1), "(", Sum(depth + 1, true)});
    for (uint32_t i = 1; i < arguments; ++i) s += Join({",", Blanks(1), Sum(depth + 1, true)});
    return s + ")";
  }

  // An operand that faults where its exception is unmasked, one of each kind.
  std::string Fault() {
    return Pick({"ln(0)",       "sqrt(-1)",    "(1e308*1e308)",    "(0.5^1074)",  "(7 div 0.4)",
                 "(7 mod 0.4)", "(10^400)",    "ctg(0)",           "arcth(1)",    "((-8)^(1/3))",
                 "(0^(-1))",    "exp(1000)",   "1e-310",           "round(1e19)", "(2^(-1074))",
                 "tg(1e19)",    "sqr(1e-200)", "(-(2^63) div -1)", "1e400",       "exp(-1e400)"});
  }

  std::string WithFault() {
    std::string fault = Fault();
    switch (Below(3)) {
      case 0: return fault;
      case 1: return Sum(1, true) + " + " + fault;
      default: return fault + " * " + Sum(1, false);
    }
  }

  // A well-formed text cut short somewhere (possibly to nothing).
  std::string Truncated() {
    std::string s = Sum(0, true);
    return s.substr(0, Below(static_cast<uint32_t>(s.size()) + 1));
  }

  // A well-formed text with a stray token or byte put in somewhere.
  std::string WithStray() {
    static constexpr const char* kStray[] = {
        ")",     "(",    ",",  "]",   "[",   "%",  "*", "+-", "*-", "^-", "--", " e",   "div",  "mod",  "foo",
        "sinh",  ".",    "1e", "1e+", "2pi", " 3", "=", "#",  "\\", "`",  "\r", "\x01", "\x7F", "\x80", "\xBF",
        "\xC0x", "\xFF", "$",  "&",   "'",   ":",  ";", "<",  "?",  "@",  "{",  "|",    "~",    "\x02", "\x1F"};
    std::string s = Sum(0, true);
    size_t at = Below(static_cast<uint32_t>(s.size()) + 1);
    return s.insert(at, PickOf(kStray));
  }

  // Many terms in one sum, as a long formula has: literals, constants and
  // plain references.
  std::string LongSum() {
    std::string s = Literal();
    for (uint32_t n = 20 + Below(200); n > 0; --n) {
      s += Below(2) ? " + " : " - ";
      switch (Below(6)) {
        case 0: s += "%" + Pick({"0", "1", "2"}); break;
        case 1: s += Pick({"pi", "e"}); break;
        default: s += Literal(); break;
      }
    }
    return s;
  }

  uint64_t state_;
};

// The VALUE field of a zecalc --batch line for v: none, i:N, r:X, x:BITS or
// s:TEXT; x:BITS for a NaN other than the two default ones, which no decimal
// text names. Nothing for a text with a line feed, which that syntax cannot
// carry.
inline std::optional<std::string> BatchValue(const GeneratedValue& v) {
  switch (v.kind) {
    case GeneratedValue::kNone: return "none";
    case GeneratedValue::kInteger: return "i:" + std::to_string(v.integer);
    case GeneratedValue::kReal: {
      uint64_t magnitude = v.realBits & 0x7FFFFFFFFFFFFFFFull;
      if (magnitude > 0x7FF0000000000000ull && magnitude != 0x7FF8000000000000ull) {
        std::string bits = "x:";
        for (int shift = 60; shift >= 0; shift -= 4) bits += "0123456789ABCDEF"[(v.realBits >> shift) & 0xF];
        return bits;
      }
      double d;
      std::memcpy(&d, &v.realBits, sizeof d);
      char buf[40];
      // The shortest text that reads back as the same bits.
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      return "r:" + std::string(buf, res.ptr);
    }
    case GeneratedValue::kText:
      if (v.text.find('\n') != std::string::npos) return std::nullopt;
      return "s:" + v.text;
  }
  return std::nullopt;
}

}  // namespace zemath::test
