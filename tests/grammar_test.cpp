// The evaluator: texts to 64-bit patterns or error codes under host control
// words, the limits on text length and nesting, and the FPU state a host sees
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "calc/grammar.h"
#include "evaluate.h"
#include "host_fpu.h"
#include "platform/exception.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace zemath {
namespace {

using test::EvaluateText;
using test::Outcome;
using test::Road;
using test::RoadName;
using test::TextElement;

using test::B;
using test::Describe;
using test::Expect;
using test::ExpectOutcome;
using test::ExpectRows;
using test::N;

using test::kIndefinite;
using test::kInt64Min;
using test::kIntegerDivide;
using test::kInvalid;
using test::kMinusInf;
using test::kOverflow;
using test::kPlusInf;
using test::kSyntax;
using test::kUnderflow;
using test::kZeroDivide;

constexpr uint64_t kMaxReal = 0x7FEFFFFFFFFFFFFF;

// Rows under the three host words 0x037F (64-bit precision, all masked),
// 0x027F (53-bit, all masked) and 0x1332 (invalid, zero-divide and overflow
// unmasked), all rounding to nearest.
constexpr std::array<uint16_t, 3> kHostWords = {0x037F, 0x027F, 0x1332};
using Row = test::Row<3>;
Row All(std::string text, Expect x) { return {std::move(text), {x, x, x}}; }
Row Masked(std::string text, Expect masked, Expect x1332) { return {std::move(text), {masked, masked, x1332}}; }

const std::vector<Row>& EvaluationRows() {
  static const std::vector<Row> rows = {
      // Levels and associativity.
      All("1+2*3", N(7)),
      All("10-4-3", N(3)),
      All("2*3^2", N(18)),
      All("-2^2", N(4)),
      All("-(2^2)", N(-4)),
      All("2^3^2", N(64)),
      All("2^10", N(1024)),
      All("(1+2)*(3+4)", N(21)),
      All("  ( ( 7 ) )  ", N(7)),

      // Signs: only at the start and after "(", "div" and "mod".
      All("-3", N(-3)),
      All("+5", N(5)),
      All("-0", B(0x8000000000000000)),
      Masked("-((-1)^0.5)", B(0x7FF8000000000000), kInvalid),  // the sign bit flips
      All("2*(-3)", N(-6)),
      All("5-(-3)", N(8)),
      All("7 mod -3", N(1)),
      All("-7 div +2", N(-3)),

      // Constants, any case.
      All("pi", B(0x400921FB54442D18)),
      All("PI", B(0x400921FB54442D18)),
      All("E", B(0x4005BF0A8B145769)),
      All("2*e", B(0x4015BF0A8B145769)),

      // Literals: reals digit by digit, integers 32-bit and wrapping.
      All("0.3", B(0x3FD3333333333334)),
      All("0.7", B(0x3FE6666666666667)),
      All("3.14159", B(0x400921F9F01B866F)),
      All("1.5e3", N(1500)),
      All("1.5 E 3", N(1500)),
      All("5.", N(5)),
      All(".5", N(0.5)),
      {"1e-5", B(0x3EE4F8B588E368F1), B(0x3EE4F8B588E368F4), B(0x3EE4F8B588E368F1)},
      {"1e-310", B(0x000012688B70E62B), B(0x000012688B70E62C), B(0x000012688B70E62B)},
      All("2147483647", N(2147483647)),
      All("2147483648", N(-2147483648.0)),
      All("2147483648.0", N(2147483648.0)),
      All("4294967296", N(0)),
      All("4294967296.0", N(4294967296.0)),
      All("10000000000", N(1410065408)),
      All("007", N(7)),

      // "/": a right operand equal to zero (either sign) or NaN leaves the left.
      All("1/4", N(0.25)),
      All("7/0", N(7)),
      All("7/(-0)", N(7)),
      All("0/0", N(0)),
      All("-7/0", N(-7)),
      Masked("7/((-1)^0.5)", N(7), kInvalid),

      // "div" and "mod": the same zero rule, else both rounded and divided as
      // 64-bit integers, truncating toward zero.
      All("7 div 2", N(3)),
      All("-7 div 2", N(-3)),
      All("7 mod 2", N(1)),
      All("-7 mod 3", N(-1)),
      All("7.6 div 2", N(4)),
      All("7 div 0", N(7)),
      All("7 mod 0", N(7)),
      All("7.6 div 0", B(0x401E666666666666)),
      All("7.6 mod 0", B(0x401E666666666666)),
      All("-7.5 mod 0", N(-7.5)),
      Masked("7 div ((-1)^0.5)", N(7), kInvalid),
      All("7 div 0.4", kIntegerDivide),
      All("7 mod 0.4", kIntegerDivide),
      All("7 mod -0.5", kIntegerDivide),  // -0.5 rounds to -0: still zero
      All("6 div 4 mod 3", N(1)),
      // The most negative 64-bit integer divided by -1 wraps, with remainder 0.
      All("-(2^63) div -1", kInt64Min),
      All("-(2^63) mod -1", N(0)),
      // This literal is 2^63 + 2048 in 64-bit precision (out of range: invalid)
      // and exactly 2^63 in 53-bit.
      {"-9223372036854775808.0 div -1", kInt64Min, kInt64Min, kInvalid},
      {"-9223372036854775808.0 mod -1", N(0), N(0), kInvalid},
      // Out of range converts to -2^63 where invalid is masked.
      Masked("1e19 div -1", kInt64Min, kInvalid),
      Masked("1e19 mod -1", N(0), kInvalid),
      Masked("7 div 1e19", N(0), kInvalid),
      Masked("(2^70) div (2^70)", N(1), kInvalid),

      // Powers: integral exponents by multiplication, others through ln and exp.
      All("0^0", N(1)),
      All("2^(-1)", N(0.5)),
      All("(-2)^3", N(-8)),
      All("(-2)^(-2)", N(0.25)),
      All("2^1.0", N(2)),
      All("4^0.5", N(2)),
      All("2^0.5", B(0x3FF6A09E667F3BCD)),
      All("0.5^1074", B(0x0000000000000001)),
      Masked("0^(-1)", kPlusInf, kZeroDivide),
      Masked("10^400", kPlusInf, kOverflow),
      Masked("-(10^400)", kMinusInf, kOverflow),
      Masked("(-8)^(1/3)", kIndefinite, kInvalid),
      Masked("0^0.5", kIndefinite, kZeroDivide),
      Masked("2^((-1)^0.5)", N(1), kInvalid),  // a NaN exponent is x^0

      // Other faults from the operators.
      Masked("(10^300)*(10^300)", kPlusInf, kOverflow),
      Masked("(10^300)*(10^300)-(10^300)*(10^300)", kIndefinite, kOverflow),
      Masked("1e400", kPlusInf, kOverflow),

      // The first end mark ends the text.
      All(std::string("1+2\x01 3)", 7), N(3)),

      // Syntax errors.
      All("", kSyntax),
      All("   ", kSyntax),
      All("1+2 3", kSyntax),
      All("(1+2", kSyntax),
      All("1+2)", kSyntax),
      All("()", kSyntax),
      All("(1)(2)", kSyntax),
      All("2pi", kSyntax),
      All("5div2", kSyntax),
      All("sin 1", kSyntax),
      All("foo(1)", kSyntax),
      All("sinh(1)", kSyntax),
      All("pi2", kSyntax),
      All("e5", kSyntax),
      All("div 2", kSyntax),
      All("7 div", kSyntax),
      All("1 +\n2", kSyntax),
      All("1 +\r2", kSyntax),
      All("1,2", kSyntax),
      All("[1]", kSyntax),
      All("2 = 2", kSyntax),
      All(".", kSyntax),
      All("1e", kSyntax),
      All("1e+", kSyntax),
      All("1 e x", kSyntax),
      All("2*-3", kSyntax),
      All("2--3", kSyntax),
      All("5 - -3", kSyntax),
      All("2 - +3", kSyntax),
      All("--3", kSyntax),
      All("-+3", kSyntax),
      All("2^-1", kSyntax),
      All("- -3", kSyntax),
      All("*3", kSyntax),
      All("3*", kSyntax),
      // A syntax error after a fault-free prefix is still a syntax error,
      // while a fault ends the evaluation before the bad text is reached.
      Masked("10^400 )", kSyntax, kOverflow),
  };
  return rows;
}

TEST(Evaluate, RowsUnderHostWords) { ExpectRows(kHostWords, EvaluationRows()); }

// Rounding modes: the integer conversions of "div" and "mod", the rounding of
// each stored result, and the masked overflow's default result.
constexpr std::array<uint16_t, 4> kRoundingWords = {0x037F, 0x0F7F, 0x077F, 0x0B7F};  // nearest, toward zero, down, up

TEST(Evaluate, RowsUnderRoundingModes) {
  // clang-format off
  ExpectRows(kRoundingWords, {
      {"7.6 div 2", N(4), N(3), N(3), N(4)},
      {"-7.6 div 2", N(-4), N(-3), N(-4), N(-3)},
      {"2.5 div 1", N(2), N(2), N(2), N(3)},
      {"3.5 mod 2", N(0), N(1), N(1), N(0)},
      {"7 div 0.4", kIntegerDivide, kIntegerDivide, kIntegerDivide, N(7)},
      {"1/3", B(0x3FD5555555555555), B(0x3FD5555555555555), B(0x3FD5555555555555), B(0x3FD5555555555556)},
      {"-1/3", B(0xBFD5555555555555), B(0xBFD5555555555555), B(0xBFD5555555555556), B(0xBFD5555555555555)},
      {"0.3", B(0x3FD3333333333334), B(0x3FD3333333333332), B(0x3FD3333333333332), B(0x3FD3333333333334)},
      {"10^400", kPlusInf, B(kMaxReal), B(kMaxReal), kPlusInf},
      {"(-10)^401", kMinusInf, B(0xFFEFFFFFFFFFFFFF), kMinusInf, B(0xFFEFFFFFFFFFFFFF)},
      {"-(10^400)", kMinusInf, B(0xFFEFFFFFFFFFFFFF), B(0xFFEFFFFFFFFFFFFF), kMinusInf},
  });
  // clang-format on
}

// Underflow unmasked (0x1322): a tiny result fails even when it is exact.
TEST(Evaluate, UnmaskedUnderflow) {
  ExpectOutcome("0.5^1074", 0x1322, kUnderflow);
  ExpectOutcome("2^(-1030)", 0x1322, kUnderflow);
  ExpectOutcome("1e-310", 0x1322, kUnderflow);
  ExpectOutcome("(2^(-1000))*(2^(-30))", 0x1322, kUnderflow);
  ExpectOutcome("2^(-1022)", 0x1322, B(0x0010000000000000));
  ExpectOutcome("0.5^1074 )", 0x1322, kUnderflow);
}

// The limits: the text before the end mark must fit the 16-bit Pos, and
// sub-expressions nest at most kMaxNesting deep.
TEST(Evaluate, LongestTextFitsPos) {
  for (Road road : test::kRoads) {
    SCOPED_TRACE(RoadName(road));
    TextElement t(road);
    std::string text(kMaxExprLength - 1, ' ');
    EXPECT_EQ(Describe(t.Evaluate(text + "7", 0x037F)), Describe(N(7)));

    // One more fails before the first token is read, where the scan starts
    // (1): the element is marked failed with Pos one less.
    t.e.Pos = 123;
    Outcome o = t.Evaluate(text + "77", 0x037F);
    EXPECT_EQ(Describe(o), Describe(kSyntax));
    EXPECT_EQ(t.e.LastFailure.Position, 1);
    EXPECT_EQ(t.e.Pos, 1 - 1);

    // What follows the first end mark does not count.
    std::string marked = "7" + std::string(1, kEndMark) + std::string(40000, '+');
    EXPECT_EQ(Describe(t.Evaluate(marked, 0x037F)), Describe(N(7)));
  }
}

std::string Nested(int depth, const std::string& inner) {
  return std::string(depth, '(') + inner + std::string(depth, ')');
}

TEST(Evaluate, NestingBound) {
  EXPECT_EQ(Describe(EvaluateText(Nested(kMaxNesting, "1+2"))), Describe(N(3)));
  EXPECT_EQ(Describe(EvaluateText(Nested(kMaxNesting + 1, "1+2"))), Describe(kSyntax));
  EXPECT_EQ(Describe(EvaluateText(Nested(kMaxNesting, "2") + "^" + Nested(kMaxNesting, "3"))), Describe(N(8)));
  // Depth counts nesting, not the number of parentheses.
  std::string flat;
  for (int i = 0; i < 2000; ++i) flat += "(1)+";
  EXPECT_EQ(Describe(EvaluateText(flat + "(1)")), Describe(N(2001)));
  // Far too deep fails the same way, without exhausting the stack.
  EXPECT_EQ(Describe(EvaluateText(Nested(16000, "1"))), Describe(kSyntax));
}

#ifndef _WIN32
// The deepest nesting of each kind, on a thread whose stack is painted first:
// what was overwritten is what the evaluation used. Half the 256 KiB budget
// must do (a product build uses about 27 KiB); three quarters of it under
// AddressSanitizer, whose guard zones around every addressable local of the
// three roads expanded into each grammar level make its frames about five
// times as large. (Windows threads cannot be given a stack of one's own.)
#ifdef __SANITIZE_ADDRESS__
constexpr size_t kStackBound = 192 * 1024;
#else
constexpr size_t kStackBound = 128 * 1024;
#endif
struct StackProbe {
  std::string text;
  Road road;
};

void* EvaluateOnProbe(void* arg) {
  const StackProbe& probe = *static_cast<StackProbe*>(arg);
  TextElement t(probe.road);
  t.e.SetArgCount(1);
  t.Evaluate(probe.text, 0x037F);
  return nullptr;
}

size_t StackUsed(const std::string& text, Road road) {
  static std::vector<unsigned char> stack(1 << 20);
  std::fill(stack.begin(), stack.end(), 0xA5);
  StackProbe probe{text, road};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.data(), stack.size());
  pthread_t thread;
  if (pthread_create(&thread, &attr, EvaluateOnProbe, &probe) != 0) return SIZE_MAX;
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == 0xA5) ++untouched;
  return stack.size() - untouched;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

TEST(Evaluate, DeepestNestingStackUse) {
  const int n = kMaxNesting;
  for (const std::string& text : {Nested(n, "1"), Repeat("sin(", n) + "1" + Repeat(")", n),
                                  Repeat("%1(", n) + "1" + Repeat(")", n), Repeat("%1[", n) + "1" + Repeat("]", n)}) {
    SCOPED_TRACE(text.substr(0, 8));
    for (Road road : test::kRoads) EXPECT_LT(StackUsed(text, road), kStackBound) << RoadName(road);
  }
}
#endif

// The start of an evaluation: argument flags cleared, and the last result
// (what %0 reads) falls back to the default value when the previous
// evaluation failed.
TEST(Evaluate, StartOfEvaluation) {
  for (Road road : test::kRoads) {
    SCOPED_TRACE(RoadName(road));
    TextElement t(road, {1.0, 5.0});
    t.e.ArgCount = 2;
    t.e.ArgCached.assign(2, 1);
    t.e.ArgCache.assign(2, 0.0);
    t.e.DefaultValue = 9;
    EXPECT_EQ(Describe(t.Evaluate("%0", 0x037F)), Describe(N(5)));  // the previous evaluation completed
    EXPECT_EQ(t.e.ArgCached, (std::vector<uint8_t>{0, 0}));

    t.e.Pos = 4;
    EXPECT_EQ(Describe(t.Evaluate("%0", 0x037F)), Describe(N(9)));

    // A failed evaluation leaves Pos one less than where the scan stopped
    // (on the sign, at 3).
    Outcome o = t.Evaluate("2*-3", 0x037F);
    EXPECT_EQ(o.code, errSyntax);
    EXPECT_EQ(t.e.Pos, 3 - 1);
    EXPECT_EQ(t.e.TokenKind, tokNone);
  }
}

// What the host sees after an evaluation: its own control word, nothing
// pending, and its status flags plus those of the masked exceptions raised.
struct FpuStateRow {
  std::string text;
  uint16_t cw;
  uint16_t flagsBefore;  // masked flags the host already had up
  Expect result;
  uint16_t flagsAfter;
};

constexpr uint16_t kIE = 0x01, kDE = 0x02, kZE = 0x04, kOE = 0x08, kUE = 0x10, kPE = 0x20;
constexpr uint16_t kSummary = 0x80;

// Sets status flags the way an earlier host computation would have.
void RaiseHostFlags(uint16_t flags) {
  uint16_t env[14];
  asm volatile("fnstenv %0" : "=m"(env));
  env[2] |= flags;
  asm volatile("fldenv %0" : : "m"(env));
}

TEST(Evaluate, LeavesTheHostFpuAsItWas) {
  const FpuStateRow rows[] = {
      {"1+1", 0x037F, 0, N(2), 0},
      {"1/3", 0x037F, 0, B(0x3FD5555555555555), kPE},
      {"1/3", 0x027F, kZE | kOE, B(0x3FD5555555555555), kZE | kOE | kPE},
      {"1/3", 0x0B7F, 0, B(0x3FD5555555555556), kPE},
      {"1+1", 0x037F, kIE | kDE | kZE | kOE | kUE | kPE, N(2), kIE | kDE | kZE | kOE | kUE | kPE},
      {"10^400", 0x037F, 0, kPlusInf, kOE | kPE},
      {"10^400", 0x1332, 0, kOverflow, kPE},
      {"7 div 0.4", 0x1332, 0, kIntegerDivide, kPE},
      {"(-1)^0.5", 0x1332, 0, kInvalid, kPE},
      {"0^(-1)", 0x1332, kUE, kZeroDivide, kUE},
      {"0^(-1)", 0x037F, 0, kPlusInf, kZE},
      {"1e19 div 1", 0x037F, 0, kInt64Min, kIE},
      {"1e-310", 0x037F, 0, B(0x000012688B70E62B), kUE | kPE},
      {"1e-310", 0x1322, 0, kUnderflow, kPE},
      {"0.5^1074", 0x037F, 0, B(1), kPE},  // the literal 0.5 is inexact on the way
      {"2^(-1074)", 0x037F, 0, B(1), 0},   // exact, so not even underflow is flagged
      {"2^(-1074)", 0x1322, 0, kUnderflow, 0},
      // Denormal unmasked: a denormal result that nothing loads again.
      {"2^(-1074)", 0x037D, 0, B(1), 0},
      {"-(2^(-1074))", 0x037D, 0, B(0x8000000000000001), 0},  // negation loads nothing
      {"2^(-1074)/0", 0x037D, 0, B(1), 0},                    // the zero rule leaves the left unloaded
      {"2^(-1074) mod 0", 0x037D, 0, B(1), 0},
      {"2^(-1074)*2", 0x037D, 0, kUnderflow, 0},  // a denormal operand
      {"2*-3", 0x1332, 0, kSyntax, 0},
  };
  for (Road road : test::kRoads) {
    for (const FpuStateRow& row : rows) {
      SCOPED_TRACE("\"" + row.text + "\" under " + test::Word(row.cw) + " on " + RoadName(road));
      TextElement t(road);
      test::SetHostControlWord(row.cw);
      RaiseHostFlags(row.flagsBefore);
      uint16_t cwLoaded = test::HostControlWord();
      Outcome got = t.EvaluateUnderLoadedWord(row.text);
      test::SetHostControlWord(0x037F);
      EXPECT_EQ(Describe(got), Describe(row.result));
      EXPECT_EQ(t.cwAfter, cwLoaded);
      EXPECT_EQ(t.swAfter & kSummary, 0);  // nothing pending
      EXPECT_EQ(t.swAfter & 0x3F, row.flagsAfter);
    }
  }
}

}  // namespace
}  // namespace zemath
