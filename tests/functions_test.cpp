// The built-in functions: argument lists, each group's values and faults under
// the host control words that matter, and cross-checks against the C library's
// long double functions where the formulas are well-conditioned.
#include <gtest/gtest.h>

#include <array>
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
using test::Road;
using test::RoadName;

// Host control words.
constexpr uint16_t kMasked = 0x037F;             // all masked, 64-bit precision
constexpr uint16_t kMasked53 = 0x027F;           // all masked, 53-bit precision
constexpr uint16_t kUnmasked = 0x1332;           // invalid, zero-divide and overflow unmasked
constexpr uint16_t kUnmaskedUnderflow = 0x1322;  // underflow unmasked as well
constexpr uint16_t kInvalidOnly = 0x137E;        // only invalid unmasked: 1e400 reads as +inf
constexpr uint16_t kUp = 0x0B7F;
constexpr uint16_t kDown = 0x077F;
constexpr uint16_t kTowardZero = 0x0F7F;

// The columns of the tables below.
constexpr std::array kMaskedUnmasked = {kMasked, kUnmasked};
constexpr std::array kWithInvalidOnly = {kMasked, kUnmasked, kInvalidOnly};
constexpr std::array kWithUnderflow = {kMasked, kUnmasked, kUnmaskedUnderflow};
constexpr std::array kRoundingModes = {kMasked, kTowardZero, kDown, kUp};  // nearest first

constexpr double kRadians = 1.0;
const double kDegrees = RealFromBits(0x3F91DF46A2529D39);

using test::B;
using test::Describe;
using test::Expect;
using test::ExpectRows;
using test::N;

using test::kIndefinite;
using test::kInt64Min;
using test::kInvalid;
using test::kMinusInf;
using test::kMinusZero;
using test::kOverflow;
using test::kPlusInf;
using test::kPlusZero;
using test::kSyntax;
using test::kUnderflow;
using test::kZeroDivide;

constexpr double kPi = 3.141592653589793;

// The text on a fresh element in the given angle unit, idle after a
// completed evaluation whose result was last: the same on both roads.
Outcome Evaluate(const std::string& text, uint16_t cw, double angle = kRadians, double last = 0.0) {
  return EvaluateText(text, cw, {angle, last});
}

TEST(FunctionNames, NumbersFollowTheGrammarsTable) {
  const char* const names[] = {"cos", "sin", "tg",   "ctg",   "arccos", "arcsin", "arctg",  "arcctg", "atan", "ch",
                               "sh",  "th",  "cth",  "arcch", "arcsh",  "arcth",  "arccth", "log",    "lg",   "ln",
                               "exp", "sqr", "sqrt", "abs",   "sign",   "round",  "frac",   "trunc",  "min",  "max"};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(FunctionNumber(names[i]), i + 1) << names[i];
  for (const char* other : {"", "sinh", "pi", "e", "div", "mod", "Sin", "cos2"})
    EXPECT_EQ(FunctionNumber(other), 0) << other;
}

TEST(FunctionArguments, GroupsAndSyntaxErrors) {
  // clang-format off
  ExpectRows(kMaskedUnmasked, {
      {"sin 1", kSyntax, kSyntax},
      {"sin[1]", kSyntax, kSyntax},
      {"sin(1", kSyntax, kSyntax},
      {"sin(1, 2)", kSyntax, kSyntax},
      {"sin()", kSyntax, kSyntax},
      {"sin(,1)", kSyntax, kSyntax},
      {"atan(1)", kSyntax, kSyntax},
      {"log(8)", kSyntax, kSyntax},
      {"atan(1, 2, 3)", kSyntax, kSyntax},
      {"log(2; 8)", kSyntax, kSyntax},
      {"round(2,)", kSyntax, kSyntax},
      {"round(7, 5, 1)", kSyntax, kSyntax},
      {"trunc(7.5, 2", kSyntax, kSyntax},
      {"min()", kSyntax, kSyntax},
      {"max(1, 2,)", kSyntax, kSyntax},
      {"min(5)", N(5), N(5)},
      {"max(5)", N(5), N(5)},
      {"min(3, 1, 2)", N(1), N(1)},
      {"max(3, 1, 7, 2)", N(7), N(7)},
      {"max(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12, 11)", N(13), N(13)},
      // Arguments are full expressions, and calls nest.
      {"sqrt(sqr(3) + sqr(4))", N(5), N(5)},
      {"max(1, min(4, 2 + 1), 0) * 2", N(6), N(6)},
      {"round(7 + 1, 2 * 5)", N(10), N(10)},
      {"2 * sqrt(4) ^ 2", N(8), N(8)},
      {"SQRT (4)", N(2), N(2)},
      // The value is computed before the ")" is looked at.
      {"sqrt(-1", kSyntax, kInvalid},
      {"sin(1, sqrt(-1))", kSyntax, kSyntax},
      // Left to right: the first argument's fault comes first.
      {"max(sqrt(-1), ln(0))", kMinusInf, kInvalid},
      {"max(ln(0), sqrt(-1))", kIndefinite, kZeroDivide},
      {"log(ln(0), sqrt(-1))", kIndefinite, kZeroDivide},
      {"min(1, 2, ln(0)", kSyntax, kZeroDivide},
  });
  // clang-format on
}

TEST(Trigonometric, Radians) {
  // clang-format off
  ExpectRows(kWithInvalidOnly, {
      {"sin(0)", kPlusZero, kPlusZero, kPlusZero},
      {"sin(-0)", kMinusZero, kMinusZero, kMinusZero},
      {"cos(0)", N(1), N(1), N(1)},
      {"tg(0)", kPlusZero, kPlusZero, kPlusZero},
      {"tg(-0)", kMinusZero, kMinusZero, kMinusZero},
      // From 2^63 up the processor cannot reduce the angle: "sin" and "cos"
      // are 0 there, "tg" and "ctg" an invalid operation.
      {"sin(1e19)", kPlusZero, kPlusZero, kPlusZero},
      {"cos(1e19)", kPlusZero, kPlusZero, kPlusZero},
      {"sin(-1e19)", kPlusZero, kPlusZero, kPlusZero},
      {"cos(2^63)", kPlusZero, kPlusZero, kPlusZero},
      {"sin(-(2^63))", kPlusZero, kPlusZero, kPlusZero},
      {"tg(1e19)", kIndefinite, kInvalid, kInvalid},
      {"tg(2^63)", kIndefinite, kInvalid, kInvalid},
      {"tg(-(2^63))", kIndefinite, kInvalid, kInvalid},
      {"ctg(1e19)", kIndefinite, kInvalid, kInvalid},
      {"ctg(-1e19)", kIndefinite, kInvalid, kInvalid},
      // Infinite angles are invalid for all four.
      {"sin(1e400)", kIndefinite, kOverflow, kInvalid},
      {"cos(-1e400)", kIndefinite, kOverflow, kInvalid},
      {"tg(1e400)", kIndefinite, kOverflow, kInvalid},
      {"ctg(-1e400)", kIndefinite, kOverflow, kInvalid},
      // The cotangent is 1 / tan, so at zero a division by zero.
      {"ctg(0)", kPlusInf, kZeroDivide, kPlusInf},
      {"ctg(-0)", kMinusInf, kZeroDivide, kMinusInf},
  });
  // clang-format on
  // Just below 2^63 the instruction still reduces.
  Outcome below = Evaluate("sin(2^63 - 1024)", kMasked);
  ASSERT_TRUE(below.ok);
  EXPECT_NE(below.bits, 0u);
  EXPECT_FALSE(std::isnan(RealFromBits(below.bits)));
}

TEST(Trigonometric, Degrees) {
  // clang-format off
  ExpectRows(kMaskedUnmasked,
      {
          {"arctg(1)", N(45), N(45)},
          {"arcctg(-1)", N(135), N(135)},
          {"arccos(-1)", N(180), N(180)},
          {"arcsin(1)", N(90), N(90)},
          {"atan(1, 0)", N(90), N(90)},
          {"ctg(0)", kPlusInf, kZeroDivide},
          // The range rules apply to x * k: 1e21 degrees is beyond 2^63
          // radians, 1e19 degrees is not.
          {"sin(1e21)", kPlusZero, kPlusZero},
          {"tg(1e21)", kIndefinite, kInvalid},
      },
      {kDegrees});
  // clang-format on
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
  // clang-format off
  ExpectRows(kMaskedUnmasked, {
      {"arctg(1)", N(kPi / 4), N(kPi / 4)},
      {"arctg(-0)", kMinusZero, kMinusZero},
      {"arcctg(0)", N(kPi / 2), N(kPi / 2)},
      {"arcctg(-1)", N(2.356194490192345), N(2.356194490192345)},
      {"arcctg(1)", N(kPi / 4), N(kPi / 4)},
      {"atan(1, 0)", N(kPi / 2), N(kPi / 2)},
      {"atan(0, -1)", N(kPi), N(kPi)},
      {"atan(-0, -1)", N(-kPi), N(-kPi)},
      {"atan(-1, -1)", N(-2.356194490192345), N(-2.356194490192345)},
      // The arctangent raises nothing for zero operands.
      {"atan(0, 0)", kPlusZero, kPlusZero},
      {"atan(-0, -0)", N(-kPi), N(-kPi)},
      // At +-1 the root is of 0.
      {"arccos(1)", kPlusZero, kPlusZero},
      {"arccos(-1)", N(kPi), N(kPi)},
      {"arccos(0)", N(kPi / 2), N(kPi / 2)},
      {"arcsin(1)", N(kPi / 2), N(kPi / 2)},
      {"arcsin(-1)", N(-kPi / 2), N(-kPi / 2)},
      {"arcsin(0)", kPlusZero, kPlusZero},
      // Beyond +-1 the root is of a negative number.
      {"arccos(2)", kIndefinite, kInvalid},
      {"arcsin(-1.5)", kIndefinite, kInvalid},
  });
  // clang-format on
}

TEST(Hyperbolic, ValuesAndFaults) {
  // clang-format off
  ExpectRows(kWithInvalidOnly, {
      {"exp(0)", N(1), N(1), N(1)},
      {"ch(0)", N(1), N(1), N(1)},
      {"sh(0)", kPlusZero, kPlusZero, kPlusZero},
      {"th(0)", kPlusZero, kPlusZero, kPlusZero},
      // c is rounded to a 64-bit real first: e^(1e-17) is 1.0 there.
      {"sh(1e-17)", kPlusZero, kPlusZero, kPlusZero},
      {"th(1e-17)", kPlusZero, kPlusZero, kPlusZero},
      {"cth(1e-17)", kPlusInf, kZeroDivide, kPlusInf},
      {"th(-400)", N(-1), N(-1), N(-1)},
      {"cth(0)", kPlusInf, kZeroDivide, kPlusInf},
      // Beyond the 64-bit range.
      {"exp(1000)", kPlusInf, kOverflow, kPlusInf},
      {"exp(20000)", kPlusInf, kOverflow, kPlusInf},
      {"ch(710)", kPlusInf, kOverflow, kPlusInf},
      {"sh(710)", kPlusInf, kOverflow, kPlusInf},
      {"ch(-720)", kPlusInf, kOverflow, kPlusInf},
      {"sh(-720)", kMinusInf, kOverflow, kMinusInf},
      // c rounds to 0, and 1/c divides by zero.
      {"ch(-750)", kPlusInf, kZeroDivide, kPlusInf},
      {"sh(-750)", kMinusInf, kZeroDivide, kMinusInf},
      // c overflows, and inf / inf is invalid in turn.
      {"th(400)", kIndefinite, kOverflow, kInvalid},
      {"cth(400)", kIndefinite, kOverflow, kInvalid},
      // Infinite arguments: inf - inf inside the exponential.
      {"exp(1e400)", kIndefinite, kOverflow, kInvalid},
      {"exp(-1e400)", kIndefinite, kOverflow, kInvalid},
      {"ch(1e400)", kIndefinite, kOverflow, kInvalid},
      {"sh(-1e400)", kIndefinite, kOverflow, kInvalid},
      {"th(1e400)", kIndefinite, kOverflow, kInvalid},
      {"cth(-1e400)", kIndefinite, kOverflow, kInvalid},
  });
  // clang-format on
}

TEST(Hyperbolic, Underflow) {
  Outcome tiny = Evaluate("exp(-740)", kMasked);
  ASSERT_TRUE(tiny.ok);
  EXPECT_GT(tiny.bits, 0u);
  EXPECT_LT(tiny.bits, 0x0010000000000000u);  // a denormal
  // clang-format off
  ExpectRows(kWithUnderflow, {
      {"exp(-1000)", kPlusZero, kPlusZero, kUnderflow},
      {"exp(-740)", B(0x0000000000000055), B(0x0000000000000055), kUnderflow},
      // c is below the normal range while the value is not.
      {"ch(-709)", B(0x7FCD422D2BE5DC9C), B(0x7FCD422D2BE5DC9C), kUnderflow},
      {"sh(-709)", B(0xFFCD422D2BE5DC9C), B(0xFFCD422D2BE5DC9C), kUnderflow},
      {"th(-400)", N(-1), N(-1), kUnderflow},
  });
  // clang-format on
  // A value in the normal range raises nothing under the same word.
  Outcome normal = Evaluate("exp(-700)", kUnmaskedUnderflow);
  ASSERT_TRUE(normal.ok);
  EXPECT_EQ(normal.bits, Evaluate("exp(-700)", kMasked).bits);
}

TEST(InverseHyperbolic, ValuesAndFaults) {
  // clang-format off
  ExpectRows(kMaskedUnmasked, {
      {"arcch(1)", kPlusZero, kPlusZero},
      {"arcsh(0)", kPlusZero, kPlusZero},
      {"arcth(0)", kPlusZero, kPlusZero},
      // 1 + x rounds to 1.
      {"arcsh(1e-20)", kPlusZero, kPlusZero},
      {"arcth(1e-20)", kPlusZero, kPlusZero},
      {"arcch(0.5)", kIndefinite, kInvalid},
      {"arcch(-2)", kIndefinite, kInvalid},
      // x*x + 1 rounds to x*x, so the sum x + sqrt(x*x + 1) is 0.
      {"arcsh(-1e10)", kMinusInf, kZeroDivide},
      {"arcth(1)", kPlusInf, kZeroDivide},
      {"arcth(-1)", kMinusInf, kZeroDivide},
      {"arcth(2)", kIndefinite, kInvalid},
      {"arcth(-3)", kIndefinite, kInvalid},
      {"arccth(1)", kPlusInf, kZeroDivide},
      {"arccth(-1)", kMinusInf, kZeroDivide},
      {"arccth(0.5)", kIndefinite, kInvalid},
      {"arccth(0)", kIndefinite, kInvalid},
  });
  // clang-format on
}

TEST(Logarithms, ValuesAndFaults) {
  // clang-format off
  ExpectRows(kMaskedUnmasked, {
      {"ln(1)", kPlusZero, kPlusZero},
      {"lg(1000)", N(3), N(3)},
      {"lg(100)", N(2), N(2)},
      {"log(2, 8)", N(3), N(3)},
      {"log(10, 1000)", N(3), N(3)},
      {"log(8, 2)", N(1.0 / 3), N(1.0 / 3)},
      // The base of "ln" is the extended real nearest to 2.718281828459045,
      // a little below e: ln(2) and ln(1000) come out one unit above the
      // correctly rounded values 0x3FE62E42FEFA39EF and 0x401BA18A998FFFA0.
      {"ln(2)", B(0x3FE62E42FEFA39F0), B(0x3FE62E42FEFA39F0)},
      {"ln(1000)", B(0x401BA18A998FFFA1), B(0x401BA18A998FFFA1)},
      {"ln(0.5)", B(0xBFE62E42FEFA39F0), B(0xBFE62E42FEFA39F0)},
      // Base 1.
      {"log(1, 8)", kPlusInf, kZeroDivide},
      {"log(1, 0.5)", kMinusInf, kZeroDivide},
      {"log(1, 1)", kIndefinite, kInvalid},
      // Logarithms of zero.
      {"ln(0)", kMinusInf, kZeroDivide},
      {"ln(-0)", kMinusInf, kZeroDivide},
      {"lg(0)", kMinusInf, kZeroDivide},
      {"log(2, 0)", kMinusInf, kZeroDivide},
      {"log(0, 8)", kMinusZero, kZeroDivide},
      // Logarithms of negative numbers.
      {"ln(-1)", kIndefinite, kInvalid},
      {"lg(-1)", kIndefinite, kInvalid},
      {"log(-2, 8)", kIndefinite, kInvalid},
      {"log(2, -8)", kIndefinite, kInvalid},
  });
  // clang-format on
}

TEST(SquareAbsSign, ValuesAndFaults) {
  // clang-format off
  ExpectRows(kWithUnderflow, {
      {"sqr(-3)", N(9), N(9), N(9)},
      {"sqrt(9)", N(3), N(3), N(3)},
      {"sqrt(2)", N(1.4142135623730951), N(1.4142135623730951), N(1.4142135623730951)},
      {"sqrt(-0)", kMinusZero, kMinusZero, kMinusZero},
      {"sqrt(-1)", kIndefinite, kInvalid, kInvalid},
      {"sqr(1e200)", kPlusInf, kOverflow, kOverflow},
      {"sqr(1e-200)", kPlusZero, kPlusZero, kUnderflow},
      {"abs(-3)", N(3), N(3), N(3)},
      {"abs(2.5)", N(2.5), N(2.5), N(2.5)},
      {"abs(0)", kPlusZero, kPlusZero, kPlusZero},
      {"abs(-0)", kMinusZero, kMinusZero, kMinusZero},
      {"abs(-1e400)", kPlusInf, kOverflow, kOverflow},
      {"sign(0)", kPlusZero, kPlusZero, kPlusZero},
      {"sign(-0)", kMinusZero, kMinusZero, kMinusZero},
      {"sign(-3)", N(-1), N(-1), N(-1)},
      {"sign(2)", N(1), N(1), N(1)},
      {"sign(1e-300)", N(1), N(1), N(1)},
      // A NaN operand of the comparison, masked.
      {"abs(sqrt(-1))", B(0x7FF8000000000000), kInvalid, kInvalid},
      {"sign(sqrt(-1))", N(-1), kInvalid, kInvalid},
  });
  // clang-format on
}

TEST(MinMax, ZerosAndNaNs) {
  // clang-format off
  ExpectRows(kMaskedUnmasked, {
      // On equal values the earlier argument stays.
      {"min(0, -0)", kPlusZero, kPlusZero},
      {"min(-0, 0)", kMinusZero, kMinusZero},
      {"max(0, -0)", kPlusZero, kPlusZero},
      {"max(-0, 0)", kMinusZero, kMinusZero},
      {"min(2, 1, 1, 3)", N(1), N(1)},
      // A NaN, masked: "min" keeps the running value, "max" takes the new one.
      {"min(sqrt(-1), 1)", kIndefinite, kInvalid},
      {"min(1, sqrt(-1))", N(1), kInvalid},
      {"max(sqrt(-1), 1)", N(1), kInvalid},
      {"max(1, sqrt(-1))", kIndefinite, kInvalid},
  });
  // clang-format on
}

// A quiet NaN reaches a function without raising anything when it comes from
// the last result; only the ordered comparisons and the integer conversion
// make an invalid operation of it.
TEST(NaNArguments, ComparisonsRaiseInvalidOthersPassItOn) {
  const double nan = RealFromBits(0x7FF8000000000000);
  // clang-format off
  ExpectRows(kMaskedUnmasked,
      {
          {"abs(%0)", kIndefinite, kInvalid},
          {"sign(%0)", N(-1), kInvalid},
          {"min(%0, 1)", B(0x7FF8000000000000), kInvalid},
          {"min(1, %0)", N(1), kInvalid},
          {"max(%0, 1)", N(1), kInvalid},
          {"max(1, %0)", B(0x7FF8000000000000), kInvalid},
          {"round(%0)", kInt64Min, kInvalid},
          {"trunc(%0)", kInt64Min, kInvalid},
          {"sin(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"tg(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"arccos(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"exp(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"th(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"ln(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"sqrt(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
          {"frac(%0)", B(0x7FF8000000000000), B(0x7FF8000000000000)},
      },
      {kRadians, nan});
  // clang-format on
}

TEST(Rounding, ValuesAndFaults) {
  // clang-format off
  ExpectRows(kWithInvalidOnly, {
      {"round(2.5)", N(2), N(2), N(2)},
      {"round(3.5)", N(4), N(4), N(4)},
      {"round(-2.5)", N(-2), N(-2), N(-2)},
      {"round(7, 5)", N(5), N(5), N(5)},
      {"round(12.5, 5)", N(10), N(10), N(10)},
      {"round(1, 0.25)", N(1), N(1), N(1)},
      {"trunc(-2.7)", N(-2), N(-2), N(-2)},
      {"trunc(7.5, 2)", N(6), N(6), N(6)},
      {"trunc(-7.5, 2)", N(-6), N(-6), N(-6)},
      {"frac(-2.7)", N(-0.7000000000000002), N(-0.7000000000000002), N(-0.7000000000000002)},
      {"frac(7.5, 2)", N(1.5), N(1.5), N(1.5)},
      {"frac(6, 2)", kPlusZero, kPlusZero, kPlusZero},
      // "frac" truncates in the extended format: no range limit.
      {"frac(1e19)", kPlusZero, kPlusZero, kPlusZero},
      {"frac(1e300)", kPlusZero, kPlusZero, kPlusZero},
      // The quotient does not fit a 64-bit integer.
      {"round(1e19)", kInt64Min, kInvalid, kInvalid},
      {"trunc(1e19)", kInt64Min, kInvalid, kInvalid},
      {"round(-1e19, 0.5)", N(-4611686018427387904.0), kInvalid, kInvalid},
      {"round(1e19, 2)", N(1e19), N(1e19), N(1e19)},
      {"round(1e400)", kInt64Min, kOverflow, kInvalid},
      {"trunc(-1e400)", kInt64Min, kOverflow, kInvalid},
      // A zero step.
      {"round(5, 0)", kMinusZero, kZeroDivide, kInvalid},
      {"round(0, 0)", kMinusZero, kInvalid, kInvalid},
      {"trunc(5, 0)", kMinusZero, kZeroDivide, kInvalid},
      {"trunc(0, 0)", kMinusZero, kInvalid, kInvalid},
      {"frac(5, 0)", kIndefinite, kZeroDivide, kInvalid},
      {"frac(0, 0)", kIndefinite, kInvalid, kInvalid},
  });
  // clang-format on
}

// "round" follows the thread's rounding mode; "trunc" and "frac" round toward
// zero whatever it is, and leave it as it was for what follows. The operands
// are exact quotients, since a literal such as 2.5 is itself rounded in the
// thread's mode digit by digit.
TEST(Rounding, ThreadRoundingMode) {
  // clang-format off
  ExpectRows(kRoundingModes, {
      {"round(5/2)", N(2), N(2), N(2), N(3)},
      {"round(-5/2)", N(-2), N(-2), N(-3), N(-2)},
      {"round(-27/10)", N(-3), N(-2), N(-3), N(-2)},
      {"round(27/10)", N(3), N(2), N(2), N(3)},
      {"trunc(27/10)", N(2), N(2), N(2), N(2)},
      {"trunc(-27/10)", N(-2), N(-2), N(-2), N(-2)},
      {"frac(-5/2)", N(-0.5), N(-0.5), N(-0.5), N(-0.5)},
      {"frac(5/2)", N(0.5), N(0.5), N(0.5), N(0.5)},
      {"trunc(5/2) + round(5/2)", N(4), N(4), N(4), N(5)},
      {"frac(5/2) + round(5/2)", N(2.5), N(2.5), N(2.5), N(3.5)},
      {"trunc(-5/2) + round(-5/2)", N(-4), N(-4), N(-5), N(-4)},
  });
  // clang-format on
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
  for (Road road : test::kRoads) {
    for (const FlagsRow& row : rows) {
      SCOPED_TRACE(std::string("\"") + row.text + "\" under " + test::Word(row.cw) + " on " + RoadName(road));
      test::TextElement t(road, {kRadians});
      test::SetHostControlWord(row.cw);
      uint16_t cwLoaded = test::HostControlWord();
      Outcome got = t.EvaluateUnderLoadedWord(row.text);
      test::SetHostControlWord(kMasked);
      EXPECT_EQ(Describe(got), Describe(row.result));
      EXPECT_EQ(t.cwAfter, cwLoaded);
      EXPECT_EQ(t.swAfter & 0x80, 0);  // nothing pending
      EXPECT_EQ(t.swAfter & 0x3F, row.flags);
    }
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
