// The built-in functions: argument lists, each group's values and faults under
// the host control words that matter, and cross-checks against the C library's
// long double functions where the formulas are well-conditioned.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "calc/functions.h"
#include "evaluate.h"
#include "host_fpu.h"
#include "platform/exception.h"
#include "platform/real_bits.h"

namespace zemath {
namespace {

using test::EvaluateText;
using test::HostControlWordScope;
using test::Outcome;

// Host control words.
constexpr uint16_t kMasked = 0x037F;       // all masked, 64-bit precision
constexpr uint16_t kMasked53 = 0x027F;     // all masked, 53-bit precision
constexpr uint16_t kUnmasked = 0x1332;     // invalid, zero-divide and overflow unmasked
constexpr uint16_t kUnderflow = 0x1322;    // underflow unmasked as well
constexpr uint16_t kInvalidOnly = 0x137E;  // only invalid unmasked: 1e400 reads as +inf
constexpr uint16_t kUp = 0x0B7F;
constexpr uint16_t kDown = 0x077F;
constexpr uint16_t kTowardZero = 0x0F7F;

constexpr double kRadians = 1.0;
const double kDegrees = RealFromBits(0x3F91DF46A2529D39);

using test::B;
using test::Describe;
using test::Err;
using test::Expect;
using test::N;

constexpr Expect kSyntax = Err(errSyntax);
constexpr Expect kInvalid = Err(errInvalidOp);
constexpr Expect kZeroDivide = Err(errZeroDivide);
constexpr Expect kOverflow = Err(errOverflow);
constexpr Expect kUnderflowFault = Err(errUnderflow);

constexpr Expect kPlusInf = B(0x7FF0000000000000);
constexpr Expect kMinusInf = B(0xFFF0000000000000);
constexpr Expect kIndefinite = B(0xFFF8000000000000);  // the x87 default NaN
constexpr Expect kInt64Min = B(0xC3E0000000000000);    // -2^63
constexpr Expect kPlusZero = N(0.0);
constexpr Expect kMinusZero = N(-0.0);

constexpr double kPi = 3.141592653589793;

struct Case {
  uint16_t cw;
  const char* text;
  Expect want;
};


// A fresh element in the given angle unit, idle after a completed evaluation
// whose result was last.
Outcome Evaluate(const std::string& text, uint16_t cw, double angle = kRadians,
                 double last = 0.0) {
  TZEMathParse e;
  e.Pos = -1;
  e.AngleFactor = angle;
  e.LastResult = last;
  return EvaluateText(e, text, cw);
}

void ExpectCases(const std::vector<Case>& cases, double angle = kRadians, double last = 0.0) {
  for (const Case& c : cases) {
    Outcome got = Evaluate(c.text, c.cw, angle, last);
    char word[8];
    snprintf(word, sizeof word, "%04X", c.cw);
    EXPECT_EQ(Describe(got), Describe(c.want)) << "\"" << c.text << "\" under 0x" << word;
  }
}

TEST(FunctionNames, NumbersFollowTheGrammarsTable) {
  const char* const names[] = {"cos",   "sin",   "tg",     "ctg",   "arccos", "arcsin",
                               "arctg", "arcctg", "atan",  "ch",    "sh",     "th",
                               "cth",   "arcch", "arcsh",  "arcth", "arccth", "log",
                               "lg",    "ln",    "exp",    "sqr",   "sqrt",   "abs",
                               "sign",  "round", "frac",   "trunc", "min",    "max"};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(FunctionNumber(names[i]), i + 1) << names[i];
  for (const char* other : {"", "sinh", "pi", "e", "div", "mod", "Sin", "cos2"})
    EXPECT_EQ(FunctionNumber(other), 0) << other;
}

TEST(FunctionArguments, GroupsAndSyntaxErrors) {
  ExpectCases({
      {kMasked, "sin 1", kSyntax},
      {kMasked, "sin[1]", kSyntax},
      {kMasked, "sin(1", kSyntax},
      {kMasked, "sin(1, 2)", kSyntax},
      {kMasked, "sin()", kSyntax},
      {kMasked, "sin(,1)", kSyntax},
      {kMasked, "atan(1)", kSyntax},
      {kMasked, "log(8)", kSyntax},
      {kMasked, "atan(1, 2, 3)", kSyntax},
      {kMasked, "log(2; 8)", kSyntax},
      {kMasked, "round(2,)", kSyntax},
      {kMasked, "round(7, 5, 1)", kSyntax},
      {kMasked, "trunc(7.5, 2", kSyntax},
      {kMasked, "min()", kSyntax},
      {kMasked, "max(1, 2,)", kSyntax},
      {kMasked, "min(5)", N(5)},
      {kMasked, "max(5)", N(5)},
      {kMasked, "min(3, 1, 2)", N(1)},
      {kMasked, "max(3, 1, 7, 2)", N(7)},
      {kMasked, "max(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12, 11)", N(13)},
      // Arguments are full expressions, and calls nest.
      {kMasked, "sqrt(sqr(3) + sqr(4))", N(5)},
      {kMasked, "max(1, min(4, 2 + 1), 0) * 2", N(6)},
      {kMasked, "round(7 + 1, 2 * 5)", N(10)},
      {kMasked, "2 * sqrt(4) ^ 2", N(8)},
      {kMasked, "SQRT (4)", N(2)},
      // The value is computed before the ")" is looked at.
      {kUnmasked, "sqrt(-1", kInvalid},
      {kMasked, "sqrt(-1", kSyntax},
      {kUnmasked, "sin(1, sqrt(-1))", kSyntax},
      // Left to right: the first argument's fault comes first.
      {kUnmasked, "max(sqrt(-1), ln(0))", kInvalid},
      {kUnmasked, "max(ln(0), sqrt(-1))", kZeroDivide},
      {kUnmasked, "log(ln(0), sqrt(-1))", kZeroDivide},
      {kUnmasked, "min(1, 2, ln(0)", kZeroDivide},
  });
}

TEST(Trigonometric, Radians) {
  ExpectCases({
      {kMasked, "sin(0)", kPlusZero},
      {kMasked, "sin(-0)", kMinusZero},
      {kMasked, "cos(0)", N(1)},
      {kMasked, "tg(0)", kPlusZero},
      {kMasked, "tg(-0)", kMinusZero},
      // From 2^63 up the processor cannot reduce the angle: "sin" and "cos"
      // are 0 there, "tg" and "ctg" an invalid operation.
      {kMasked, "sin(1e19)", kPlusZero},
      {kMasked, "cos(1e19)", kPlusZero},
      {kMasked, "sin(-1e19)", kPlusZero},
      {kMasked, "cos(2^63)", kPlusZero},
      {kMasked, "sin(-(2^63))", kPlusZero},
      {kUnmasked, "sin(1e19)", kPlusZero},
      {kMasked, "tg(1e19)", kIndefinite},
      {kUnmasked, "tg(1e19)", kInvalid},
      {kMasked, "tg(2^63)", kIndefinite},
      {kUnmasked, "tg(-(2^63))", kInvalid},
      {kMasked, "ctg(1e19)", kIndefinite},
      {kUnmasked, "ctg(-1e19)", kInvalid},
      // Infinite angles are invalid for all four.
      {kMasked, "sin(1e400)", kIndefinite},
      {kInvalidOnly, "sin(1e400)", kInvalid},
      {kMasked, "cos(-1e400)", kIndefinite},
      {kInvalidOnly, "cos(-1e400)", kInvalid},
      {kMasked, "tg(1e400)", kIndefinite},
      {kInvalidOnly, "tg(1e400)", kInvalid},
      {kInvalidOnly, "ctg(-1e400)", kInvalid},
      // The cotangent is 1 / tan, so at zero a division by zero.
      {kMasked, "ctg(0)", kPlusInf},
      {kMasked, "ctg(-0)", kMinusInf},
      {kUnmasked, "ctg(0)", kZeroDivide},
  });
  // Just below 2^63 the instruction still reduces.
  Outcome below = Evaluate("sin(2^63 - 1024)", kMasked);
  ASSERT_TRUE(below.ok);
  EXPECT_NE(below.bits, 0u);
  EXPECT_FALSE(std::isnan(RealFromBits(below.bits)));
}

TEST(Trigonometric, Degrees) {
  ExpectCases(
      {
          {kMasked, "arctg(1)", N(45)},
          {kMasked, "arcctg(-1)", N(135)},
          {kMasked, "arccos(-1)", N(180)},
          {kMasked, "arcsin(1)", N(90)},
          {kMasked, "atan(1, 0)", N(90)},
          {kMasked, "ctg(0)", kPlusInf},
          {kUnmasked, "ctg(0)", kZeroDivide},
          // The range rules apply to x * k: 1e21 degrees is beyond 2^63
          // radians, 1e19 degrees is not.
          {kMasked, "sin(1e21)", kPlusZero},
          {kMasked, "tg(1e21)", kIndefinite},
          {kUnmasked, "tg(1e21)", kInvalid},
      },
      kDegrees);
  Outcome tg = Evaluate("tg(1e19)", kUnmasked, kDegrees);
  ASSERT_TRUE(tg.ok);
  EXPECT_FALSE(std::isnan(RealFromBits(tg.bits)));
}

// 90 * k is not exactly pi/2, and the product is rounded to the thread's
// precision before the cosine is taken.
TEST(Trigonometric, CosineOfARightAngleDependsOnThePrecision) {
  Outcome extended = Evaluate("cos(90)", kMasked, kDegrees);
  Outcome stored = Evaluate("cos(90)", kMasked53, kDegrees);
  ASSERT_TRUE(extended.ok && stored.ok);
  EXPECT_NEAR(RealFromBits(extended.bits), 2.7e-17, 0.05e-17);
  EXPECT_NEAR(RealFromBits(stored.bits), 6.12e-17, 0.02e-17);
}

TEST(InverseTrigonometric, Radians) {
  ExpectCases({
      {kMasked, "arctg(1)", N(kPi / 4)},
      {kMasked, "arctg(-0)", kMinusZero},
      {kMasked, "arcctg(0)", N(kPi / 2)},
      {kMasked, "arcctg(-1)", N(2.356194490192345)},
      {kMasked, "arcctg(1)", N(kPi / 4)},
      {kMasked, "atan(1, 0)", N(kPi / 2)},
      {kMasked, "atan(0, -1)", N(kPi)},
      {kMasked, "atan(-0, -1)", N(-kPi)},
      {kMasked, "atan(-1, -1)", N(-2.356194490192345)},
      // The arctangent raises nothing for zero operands.
      {kUnmasked, "atan(0, 0)", kPlusZero},
      {kUnmasked, "atan(-0, -0)", N(-kPi)},
      // At +-1 the root is of 0.
      {kMasked, "arccos(1)", kPlusZero},
      {kMasked, "arccos(-1)", N(kPi)},
      {kMasked, "arccos(0)", N(kPi / 2)},
      {kMasked, "arcsin(1)", N(kPi / 2)},
      {kMasked, "arcsin(-1)", N(-kPi / 2)},
      {kMasked, "arcsin(0)", kPlusZero},
      // Beyond +-1 the root is of a negative number.
      {kMasked, "arccos(2)", kIndefinite},
      {kUnmasked, "arccos(2)", kInvalid},
      {kMasked, "arcsin(-1.5)", kIndefinite},
      {kUnmasked, "arcsin(-1.5)", kInvalid},
  });
}

TEST(Hyperbolic, ValuesAndFaults) {
  ExpectCases({
      {kMasked, "exp(0)", N(1)},
      {kMasked, "ch(0)", N(1)},
      {kMasked, "sh(0)", kPlusZero},
      {kMasked, "th(0)", kPlusZero},
      // c is rounded to a 64-bit real first: e^(1e-17) is 1.0 there.
      {kMasked, "sh(1e-17)", kPlusZero},
      {kMasked, "th(1e-17)", kPlusZero},
      {kMasked, "cth(1e-17)", kPlusInf},
      {kUnmasked, "cth(1e-17)", kZeroDivide},
      {kMasked, "th(-400)", N(-1)},
      {kUnmasked, "th(-400)", N(-1)},
      {kMasked, "cth(0)", kPlusInf},
      {kUnmasked, "cth(0)", kZeroDivide},
      // Beyond the 64-bit range.
      {kMasked, "exp(1000)", kPlusInf},
      {kUnmasked, "exp(1000)", kOverflow},
      {kMasked, "exp(20000)", kPlusInf},
      {kUnmasked, "exp(20000)", kOverflow},
      {kMasked, "ch(710)", kPlusInf},
      {kUnmasked, "ch(710)", kOverflow},
      {kMasked, "sh(710)", kPlusInf},
      {kUnmasked, "sh(710)", kOverflow},
      {kMasked, "ch(-720)", kPlusInf},
      {kUnmasked, "ch(-720)", kOverflow},
      {kMasked, "sh(-720)", kMinusInf},
      {kUnmasked, "sh(-720)", kOverflow},
      // c rounds to 0, and 1/c divides by zero.
      {kMasked, "ch(-750)", kPlusInf},
      {kUnmasked, "ch(-750)", kZeroDivide},
      {kMasked, "sh(-750)", kMinusInf},
      {kUnmasked, "sh(-750)", kZeroDivide},
      // c overflows, and inf / inf is invalid in turn.
      {kMasked, "th(400)", kIndefinite},
      {kUnmasked, "th(400)", kOverflow},
      {kMasked, "cth(400)", kIndefinite},
      {kUnmasked, "cth(400)", kOverflow},
      // Infinite arguments: inf - inf inside the exponential.
      {kMasked, "exp(1e400)", kIndefinite},
      {kInvalidOnly, "exp(1e400)", kInvalid},
      {kMasked, "exp(-1e400)", kIndefinite},
      {kInvalidOnly, "exp(-1e400)", kInvalid},
      {kInvalidOnly, "ch(1e400)", kInvalid},
      {kInvalidOnly, "sh(-1e400)", kInvalid},
      {kInvalidOnly, "th(1e400)", kInvalid},
      {kMasked, "cth(-1e400)", kIndefinite},
      {kInvalidOnly, "cth(-1e400)", kInvalid},
  });
}

TEST(Hyperbolic, Underflow) {
  Outcome tiny = Evaluate("exp(-740)", kMasked);
  ASSERT_TRUE(tiny.ok);
  EXPECT_GT(tiny.bits, 0u);
  EXPECT_LT(tiny.bits, 0x0010000000000000u);  // a denormal
  ExpectCases({
      {kMasked, "exp(-1000)", kPlusZero},
      {kUnmasked, "exp(-1000)", kPlusZero},
      {kUnderflow, "exp(-1000)", kUnderflowFault},
      {kUnderflow, "exp(-740)", kUnderflowFault},
      // c is below the normal range while the value is not.
      {kUnderflow, "ch(-709)", kUnderflowFault},
      {kUnderflow, "sh(-709)", kUnderflowFault},
      {kUnderflow, "th(-400)", kUnderflowFault},
  });
  // A value in the normal range raises nothing under the same word.
  Outcome normal = Evaluate("exp(-700)", kUnderflow);
  ASSERT_TRUE(normal.ok);
  EXPECT_EQ(normal.bits, Evaluate("exp(-700)", kMasked).bits);
}

TEST(InverseHyperbolic, ValuesAndFaults) {
  ExpectCases({
      {kMasked, "arcch(1)", kPlusZero},
      {kMasked, "arcsh(0)", kPlusZero},
      {kMasked, "arcth(0)", kPlusZero},
      // 1 + x rounds to 1.
      {kMasked, "arcsh(1e-20)", kPlusZero},
      {kMasked, "arcth(1e-20)", kPlusZero},
      {kMasked, "arcch(0.5)", kIndefinite},
      {kUnmasked, "arcch(0.5)", kInvalid},
      {kMasked, "arcch(-2)", kIndefinite},
      {kUnmasked, "arcch(-2)", kInvalid},
      // x*x + 1 rounds to x*x, so the sum x + sqrt(x*x + 1) is 0.
      {kMasked, "arcsh(-1e10)", kMinusInf},
      {kUnmasked, "arcsh(-1e10)", kZeroDivide},
      {kMasked, "arcth(1)", kPlusInf},
      {kUnmasked, "arcth(1)", kZeroDivide},
      {kMasked, "arcth(-1)", kMinusInf},
      {kUnmasked, "arcth(-1)", kZeroDivide},
      {kMasked, "arcth(2)", kIndefinite},
      {kUnmasked, "arcth(2)", kInvalid},
      {kMasked, "arcth(-3)", kIndefinite},
      {kMasked, "arccth(1)", kPlusInf},
      {kUnmasked, "arccth(1)", kZeroDivide},
      {kMasked, "arccth(-1)", kMinusInf},
      {kUnmasked, "arccth(-1)", kZeroDivide},
      {kMasked, "arccth(0.5)", kIndefinite},
      {kUnmasked, "arccth(0.5)", kInvalid},
      {kUnmasked, "arccth(0)", kInvalid},
  });
}

TEST(Logarithms, ValuesAndFaults) {
  ExpectCases({
      {kMasked, "ln(1)", kPlusZero},
      {kMasked, "lg(1000)", N(3)},
      {kMasked, "lg(100)", N(2)},
      {kMasked, "log(2, 8)", N(3)},
      {kMasked, "log(10, 1000)", N(3)},
      {kMasked, "log(8, 2)", N(1.0 / 3)},
      // The base of "ln" is the extended real nearest to 2.718281828459045,
      // a little below e: ln(2) and ln(1000) come out one unit above the
      // correctly rounded values 0x3FE62E42FEFA39EF and 0x401BA18A998FFFA0.
      {kMasked, "ln(2)", B(0x3FE62E42FEFA39F0)},
      {kMasked, "ln(1000)", B(0x401BA18A998FFFA1)},
      {kMasked, "ln(0.5)", B(0xBFE62E42FEFA39F0)},
      // Base 1.
      {kMasked, "log(1, 8)", kPlusInf},
      {kUnmasked, "log(1, 8)", kZeroDivide},
      {kMasked, "log(1, 0.5)", kMinusInf},
      {kMasked, "log(1, 1)", kIndefinite},
      {kUnmasked, "log(1, 1)", kInvalid},
      // Logarithms of zero.
      {kMasked, "ln(0)", kMinusInf},
      {kUnmasked, "ln(0)", kZeroDivide},
      {kMasked, "ln(-0)", kMinusInf},
      {kMasked, "lg(0)", kMinusInf},
      {kUnmasked, "lg(0)", kZeroDivide},
      {kMasked, "log(2, 0)", kMinusInf},
      {kUnmasked, "log(2, 0)", kZeroDivide},
      {kMasked, "log(0, 8)", kMinusZero},
      {kUnmasked, "log(0, 8)", kZeroDivide},
      // Logarithms of negative numbers.
      {kMasked, "ln(-1)", kIndefinite},
      {kUnmasked, "ln(-1)", kInvalid},
      {kMasked, "lg(-1)", kIndefinite},
      {kUnmasked, "lg(-1)", kInvalid},
      {kMasked, "log(-2, 8)", kIndefinite},
      {kUnmasked, "log(-2, 8)", kInvalid},
      {kUnmasked, "log(2, -8)", kInvalid},
  });
}

TEST(SquareAbsSign, ValuesAndFaults) {
  ExpectCases({
      {kMasked, "sqr(-3)", N(9)},
      {kMasked, "sqrt(9)", N(3)},
      {kMasked, "sqrt(2)", N(1.4142135623730951)},
      {kUnmasked, "sqrt(-0)", kMinusZero},
      {kMasked, "sqrt(-1)", kIndefinite},
      {kUnmasked, "sqrt(-1)", kInvalid},
      {kMasked, "sqr(1e200)", kPlusInf},
      {kUnmasked, "sqr(1e200)", kOverflow},
      {kMasked, "sqr(1e-200)", kPlusZero},
      {kUnderflow, "sqr(1e-200)", kUnderflowFault},
      {kMasked, "abs(-3)", N(3)},
      {kMasked, "abs(2.5)", N(2.5)},
      {kMasked, "abs(0)", kPlusZero},
      {kMasked, "abs(-0)", kMinusZero},
      {kMasked, "abs(-1e400)", kPlusInf},
      {kMasked, "sign(0)", kPlusZero},
      {kMasked, "sign(-0)", kMinusZero},
      {kMasked, "sign(-3)", N(-1)},
      {kMasked, "sign(2)", N(1)},
      {kMasked, "sign(1e-300)", N(1)},
      // A NaN operand of the comparison, masked.
      {kMasked, "abs(sqrt(-1))", B(0x7FF8000000000000)},
      {kMasked, "sign(sqrt(-1))", N(-1)},
  });
}

TEST(MinMax, ZerosAndNaNs) {
  ExpectCases({
      // On equal values the earlier argument stays.
      {kMasked, "min(0, -0)", kPlusZero},
      {kMasked, "min(-0, 0)", kMinusZero},
      {kMasked, "max(0, -0)", kPlusZero},
      {kMasked, "max(-0, 0)", kMinusZero},
      {kMasked, "min(2, 1, 1, 3)", N(1)},
      // A NaN, masked: "min" keeps the running value, "max" takes the new one.
      {kMasked, "min(sqrt(-1), 1)", kIndefinite},
      {kMasked, "min(1, sqrt(-1))", N(1)},
      {kMasked, "max(sqrt(-1), 1)", N(1)},
      {kMasked, "max(1, sqrt(-1))", kIndefinite},
  });
}

// A quiet NaN reaches a function without raising anything when it comes from
// the last result; only the ordered comparisons and the integer conversion
// make an invalid operation of it.
TEST(NaNArguments, ComparisonsRaiseInvalidOthersPassItOn) {
  const double nan = RealFromBits(0x7FF8000000000000);
  ExpectCases(
      {
          {kUnmasked, "abs(%0)", kInvalid},
          {kUnmasked, "sign(%0)", kInvalid},
          {kUnmasked, "min(%0, 1)", kInvalid},
          {kUnmasked, "min(1, %0)", kInvalid},
          {kUnmasked, "max(%0, 1)", kInvalid},
          {kUnmasked, "max(1, %0)", kInvalid},
          {kUnmasked, "round(%0)", kInvalid},
          {kUnmasked, "trunc(%0)", kInvalid},
          {kMasked, "abs(%0)", kIndefinite},
          {kMasked, "sign(%0)", N(-1)},
          {kMasked, "min(%0, 1)", B(0x7FF8000000000000)},
          {kMasked, "max(%0, 1)", N(1)},
          {kMasked, "round(%0)", kInt64Min},
          {kUnmasked, "sin(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "tg(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "arccos(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "exp(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "th(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "ln(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "sqrt(%0)", B(0x7FF8000000000000)},
          {kUnmasked, "frac(%0)", B(0x7FF8000000000000)},
      },
      kRadians, nan);
}

TEST(Rounding, ValuesAndFaults) {
  ExpectCases({
      {kMasked, "round(2.5)", N(2)},
      {kMasked, "round(3.5)", N(4)},
      {kMasked, "round(-2.5)", N(-2)},
      {kMasked, "round(7, 5)", N(5)},
      {kMasked, "round(12.5, 5)", N(10)},
      {kMasked, "round(1, 0.25)", N(1)},
      {kMasked, "trunc(-2.7)", N(-2)},
      {kMasked, "trunc(7.5, 2)", N(6)},
      {kMasked, "trunc(-7.5, 2)", N(-6)},
      {kMasked, "frac(-2.7)", N(-0.7000000000000002)},
      {kMasked, "frac(7.5, 2)", N(1.5)},
      {kMasked, "frac(6, 2)", kPlusZero},
      // "frac" truncates in the extended format: no range limit.
      {kMasked, "frac(1e19)", kPlusZero},
      {kUnmasked, "frac(1e300)", kPlusZero},
      // The quotient does not fit a 64-bit integer.
      {kMasked, "round(1e19)", kInt64Min},
      {kUnmasked, "round(1e19)", kInvalid},
      {kMasked, "trunc(1e19)", kInt64Min},
      {kUnmasked, "trunc(1e19)", kInvalid},
      {kMasked, "round(-1e19, 0.5)", N(-4611686018427387904.0)},
      {kMasked, "round(1e19, 2)", N(1e19)},
      {kMasked, "round(1e400)", kInt64Min},
      {kInvalidOnly, "trunc(-1e400)", kInvalid},
      // A zero step.
      {kMasked, "round(5, 0)", kMinusZero},
      {kUnmasked, "round(5, 0)", kZeroDivide},
      {kMasked, "round(0, 0)", kMinusZero},
      {kUnmasked, "round(0, 0)", kInvalid},
      {kMasked, "trunc(5, 0)", kMinusZero},
      {kUnmasked, "trunc(5, 0)", kZeroDivide},
      {kUnmasked, "trunc(0, 0)", kInvalid},
      {kMasked, "frac(5, 0)", kIndefinite},
      {kUnmasked, "frac(5, 0)", kZeroDivide},
      {kMasked, "frac(0, 0)", kIndefinite},
      {kUnmasked, "frac(0, 0)", kInvalid},
  });
}

// "round" follows the thread's rounding mode; "trunc" and "frac" round toward
// zero whatever it is, and leave it as it was for what follows. The operands
// are exact quotients, since a literal such as 2.5 is itself rounded in the
// thread's mode digit by digit.
TEST(Rounding, ThreadRoundingMode) {
  ExpectCases({
      {kUp, "round(5/2)", N(3)},
      {kUp, "round(-5/2)", N(-2)},
      {kUp, "round(-27/10)", N(-2)},
      {kDown, "round(5/2)", N(2)},
      {kDown, "round(-5/2)", N(-3)},
      {kTowardZero, "round(27/10)", N(2)},
      {kTowardZero, "round(-27/10)", N(-2)},
      {kUp, "trunc(27/10)", N(2)},
      {kDown, "trunc(-27/10)", N(-2)},
      {kDown, "frac(-5/2)", N(-0.5)},
      {kUp, "frac(5/2)", N(0.5)},
      {kUp, "trunc(5/2) + round(5/2)", N(5)},
      {kUp, "frac(5/2) + round(5/2)", N(3.5)},
      {kDown, "trunc(-5/2) + round(-5/2)", N(-5)},
  });
}

// What the host sees afterwards: its own control word, nothing pending, and
// the flags of the masked exceptions the function raised, no more. A denormal
// value is stored, never loaded again, so a host that unmasks the denormal
// operand exception gets it without a fault.
struct FlagsRow {
  const char* text;
  uint16_t cw;
  Expect result;
  uint16_t flags;
};

constexpr uint16_t kIE = 0x01, kZE = 0x04, kOE = 0x08, kUE = 0x10, kPE = 0x20;

TEST(HostFpu, FlagsAndControlWordAfterAFunction) {
  const FlagsRow rows[] = {
      {"sin(1e19)", kMasked, kPlusZero, 0},  // the range rule raises nothing
      {"tg(1e19)", kMasked, kIndefinite, kIE},
      {"ctg(0)", kMasked, kPlusInf, kZE},
      {"abs(-0)", kMasked, kMinusZero, 0},
      {"min(2, 1)", kMasked, N(1), 0},
      {"sqrt(-1)", kMasked, kIndefinite, kIE},
      {"sqrt(-1)", kUnmasked, kInvalid, 0},
      {"round(1e19)", kMasked, kInt64Min, kIE},
      {"exp(1000)", kMasked, kPlusInf, kOE | kPE},
      {"exp(-740)", 0x037D, B(0x0000000000000055), kUE | kPE},
      {"sqr(2^(-537))", 0x037D, B(0x0000000000000001), 0},  // exact
      {"trunc(-5/2)", kUp, N(-2), kPE},
      {"frac(-5/2)", kDown, N(-0.5), kPE},
      {"round(5/2)", kUp, N(3), kPE},
  };
  for (const FlagsRow& row : rows) {
    char word[8];
    snprintf(word, sizeof word, "%04X", row.cw);
    SCOPED_TRACE(std::string("\"") + row.text + "\" under 0x" + word);
    TZEMathParse e;
    e.Pos = -1;
    e.AngleFactor = kRadians;
    e.ExprText = std::string(row.text) + kEndMark;
    test::SetHostControlWord(row.cw);
    uint16_t cwLoaded = test::HostControlWord();
    Outcome got = test::EvaluateLoaded(e);
    uint16_t cw = test::HostControlWord();
    uint16_t sw = test::HostStatusWord();
    test::SetHostControlWord(kMasked);
    EXPECT_EQ(Describe(got), Describe(row.result));
    EXPECT_EQ(cw, cwLoaded);
    EXPECT_EQ(sw & 0x80, 0);  // nothing pending
    EXPECT_EQ(sw & 0x3F, row.flags);
  }
}

// The argument's bits as the evaluator reads the literal.
double LiteralValue(const std::string& text) {
  Outcome o = Evaluate(text, kMasked);
  EXPECT_TRUE(o.ok) << text;
  return RealFromBits(o.bits);
}

int64_t Ordered(double d) {
  uint64_t b = RealBits(d);
  return (b >> 63) ? -static_cast<int64_t>(b & 0x7FFFFFFFFFFFFFFFu) : static_cast<int64_t>(b);
}

// Texts of `count` points from lo to hi, evenly or geometrically spaced.
std::vector<std::string> Points(double lo, double hi, bool geometric, int count = 101) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / (count - 1);
    double x = geometric ? lo * std::pow(hi / lo, t) : lo + (hi - lo) * t;
    char buf[40];
    snprintf(buf, sizeof buf, "%.15g", x);
    texts.push_back(buf);
  }
  return texts;
}

// Every point's value within two units in the last place of the reference
// rounded to a 64-bit real.
void ExpectNearReference(const char* name, double lo, double hi, bool geometric,
                         long double (*reference)(long double)) {
  for (const std::string& text : Points(lo, hi, geometric)) {
    double x = LiteralValue(text);
    std::string call = std::string(name) + "(" + text + ")";
    Outcome got = Evaluate(call, kMasked);
    ASSERT_TRUE(got.ok) << call;
    HostControlWordScope host(kMasked);
    double want = static_cast<double>(reference(x));
    int64_t distance = Ordered(RealFromBits(got.bits)) - Ordered(want);
    EXPECT_LE(std::abs(distance), 2) << call << " = " << Describe(got) << ", reference "
                                     << Describe(Outcome{true, RealBits(want), 0});
  }
}

long double SinL(long double x) { return sinl(x); }
long double CosL(long double x) { return cosl(x); }
long double TanL(long double x) { return tanl(x); }
long double AsinL(long double x) { return asinl(x); }
long double AcosL(long double x) { return acosl(x); }
long double ExpL(long double x) { return expl(x); }
long double CoshL(long double x) { return coshl(x); }
long double LogL(long double x) { return logl(x); }
long double Log10L(long double x) { return log10l(x); }
long double AsinhL(long double x) { return asinhl(x); }
long double AcoshL(long double x) { return acoshl(x); }
long double AtanhL(long double x) { return atanhl(x); }
long double AcothL(long double x) { return atanhl(1 / x); }
// "sh" and "th" round c = e^x (e^(2x)) to a 64-bit real before the formula,
// which near 0 moves the value by many units from the true sinh and tanh; the
// reference rounds expl's c the same way and applies the same formula.
long double SinhFormula(long double x) {
  long double c = static_cast<double>(expl(x));
  return (c - 1 / c) / 2;
}
long double TanhFormula(long double x) {
  long double c = static_cast<double>(expl(2 * x));
  return (c - 1) / (c + 1);
}

TEST(Reference, Trigonometric) {
  ExpectNearReference("sin", -1, 1, false, SinL);
  ExpectNearReference("cos", -1, 1, false, CosL);
  ExpectNearReference("tg", -1, 1, false, TanL);
  ExpectNearReference("arcsin", -0.9, 0.9, false, AsinL);
  ExpectNearReference("arccos", -0.9, 0.9, false, AcosL);
}

TEST(Reference, ExponentialAndHyperbolic) {
  ExpectNearReference("exp", -20, 20, false, ExpL);
  ExpectNearReference("ch", -20, 20, false, CoshL);
  ExpectNearReference("sh", -20, 20, false, SinhFormula);
  ExpectNearReference("th", 0.1, 20, false, TanhFormula);
}

TEST(Reference, Logarithms) {
  ExpectNearReference("ln", 0.001, 1000, true, LogL);
  ExpectNearReference("lg", 0.001, 1000, true, Log10L);
  for (const char* base : {"0.001", "0.5", "2", "3", "10", "1000"}) {
    long double b = LiteralValue(base);
    for (const std::string& text : Points(0.001, 1000, true, 41)) {
      double v = LiteralValue(text);
      std::string call = std::string("log(") + base + ", " + text + ")";
      Outcome got = Evaluate(call, kMasked);
      ASSERT_TRUE(got.ok) << call;
      HostControlWordScope host(kMasked);
      double want = static_cast<double>(logl(v) / logl(b));
      EXPECT_LE(std::abs(Ordered(RealFromBits(got.bits)) - Ordered(want)), 2)
          << call << " = " << Describe(got) << ", reference " << want;
    }
  }
}

TEST(Reference, InverseHyperbolic) {
  ExpectNearReference("arcsh", 0.1, 1000, true, AsinhL);
  ExpectNearReference("arcch", 1.1, 1000, true, AcoshL);
  ExpectNearReference("arcth", 0.1, 0.9, false, AtanhL);
  ExpectNearReference("arccth", 1.1, 1000, true, AcothL);
}

}  // namespace
}  // namespace zemath
