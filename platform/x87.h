// Raw x87 instructions as inline assembly, one small function each.
// The compiler can neither fold them at build time nor swap in a library call,
// and each works on the 80-bit registers under whatever control word is loaded.
// Nothing here checks a flag: the FPU session (fpu.h) decides what a raised
// exception flag means for the evaluation.
#pragma once

#include <cfloat>
#include <cstdint>

namespace zemath {

// The x87 80-bit format on both targets: 64-bit significand, 15-bit exponent.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format");

namespace x87 {

// Control word fields.
inline constexpr uint16_t kExceptionMasks = 0x003F;  // IM DM ZM OM UM PM
inline constexpr uint16_t kRoundingControl = 0x0C00;
inline constexpr uint16_t kRoundTowardZero = 0x0C00;

// Status word exception flags, lowest bit first: invalid, denormal,
// zero-divide, overflow, underflow, precision. Bit 6 is the stack fault,
// bit 7 the exception summary and bit 15 the busy flag.
inline constexpr uint16_t kInvalid = 0x0001;
inline constexpr uint16_t kDenormal = 0x0002;
inline constexpr uint16_t kZeroDivide = 0x0004;
inline constexpr uint16_t kOverflow = 0x0008;
inline constexpr uint16_t kUnderflow = 0x0010;
inline constexpr uint16_t kPrecision = 0x0020;

inline uint16_t ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void LoadControlWord(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

inline uint16_t StatusWord() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

// The image fnstenv stores in 32-bit protected mode, and in 64-bit mode
// without a REX.W prefix: control, status and tag words, then the last
// instruction's and operand's addresses, 28 bytes in all.
struct Environment {
  uint16_t ControlWord;
  uint16_t Unused1;
  uint16_t StatusWord;
  uint16_t Unused2;
  unsigned char Rest[20];
};
static_assert(sizeof(Environment) == 28);
// Stores the environment without waiting (a pending exception does not trap)
// and masks every exception.
inline void StoreEnvironment(Environment& env) { asm volatile("fnstenv %0" : "=m"(env)); }
// Loads it back: control word, status word and the rest as they stand.
inline void LoadEnvironment(const Environment& env) { asm volatile("fldenv %0" : : "m"(env)); }

// st(0) op st(1); the non-popping forms with st(0) as destination read the
// same in AT&T and Intel syntax.
// Add and Mul, being commutative, use the popping forms: the result replaces
// st(1) and b leaves the stack with the operation, with no pop after it.
inline Extended Add(Extended a, Extended b) {
  Extended r;
  asm volatile("faddp" : "=t"(r) : "0"(a), "u"(b) : "st(1)");
  return r;
}
inline Extended Sub(Extended a, Extended b) {
  asm volatile("fsub %%st(1), %%st" : "+t"(a) : "u"(b));
  return a;
}
inline Extended Mul(Extended a, Extended b) {
  Extended r;
  asm volatile("fmulp" : "=t"(r) : "0"(a), "u"(b) : "st(1)");
  return r;
}
inline Extended Div(Extended a, Extended b) {
  asm volatile("fdiv %%st(1), %%st" : "+t"(a) : "u"(b));
  return a;
}

inline Extended Sqrt(Extended x) {
  asm volatile("fsqrt" : "+t"(x));
  return x;
}
inline Extended Sin(Extended x) {
  asm volatile("fsin" : "+t"(x));
  return x;
}
inline Extended Cos(Extended x) {
  asm volatile("fcos" : "+t"(x));
  return x;
}
// fptan leaves tan(x) in st(1) and pushes 1.0, which is dropped. The push
// needs a free register: the st(7) clobber keeps the compiler from filling
// the whole stack around it (a full stack would make fptan a stack fault).
// Clang takes x87 clobbers only as a run from the register after the
// operands up to st(7), so there all seven others are given up.
#ifdef __clang__
#define ZE_X87_TAN_CLOBBERS "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
#else
#define ZE_X87_TAN_CLOBBERS "st(7)"
#endif
inline Extended Tan(Extended x) {
  asm volatile("fptan\n\tfstp %%st(0)" : "+t"(x) : : ZE_X87_TAN_CLOBBERS);
  return x;
}
// The angle of the point (x, y): fpatan computes atan(st(1) / st(0)).
inline Extended Atan2(Extended y, Extended x) {
  Extended r;
  asm volatile("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}
// y * log2(x).
inline Extended Yl2x(Extended y, Extended x) {
  Extended r;
  asm volatile("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}
// 2^x - 1 for |x| <= 1.
inline Extended F2xm1(Extended x) {
  asm volatile("f2xm1" : "+t"(x));
  return x;
}
// x * 2^trunc(n).
inline Extended Scale(Extended x, Extended n) {
  asm volatile("fscale" : "+t"(x) : "u"(n));
  return x;
}
// x rounded to an integral value in the loaded rounding mode.
inline Extended RoundToIntegral(Extended x) {
  asm volatile("frndint" : "+t"(x));
  return x;
}

inline Extended Log2E() {
  Extended r;
  asm volatile("fldl2e" : "=t"(r));
  return r;
}
inline Extended Ln2() {
  Extended r;
  asm volatile("fldln2" : "=t"(r));
  return r;
}

// Rounds to a 64-bit real through memory (fstp m64).
inline double StoreReal(Extended x) {
  double d;
  asm volatile("fstpl %0" : "=m"(d) : "t"(x) : "st");
  return d;
}
// The same store straight into its destination, so the stored real is not
// moved again (a double returned by value travels through st(0)).
inline void StoreReal(Extended x, double& d) { asm volatile("fstpl %0" : "=m"(d) : "t"(x) : "st"); }
// Loads a 64-bit real (fld m64; raises invalid for a signalling NaN and
// denormal for a denormal, as any x87 load does).
inline Extended LoadReal(const double& d) {
  Extended r;
  asm volatile("fldl %1" : "=t"(r) : "m"(d));
  return r;
}
// Integer store (fistp m64) in the loaded rounding mode.
inline int64_t StoreInt64(Extended x) {
  int64_t n;
  asm volatile("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}
// Exact integer load (fild m64).
inline Extended LoadInt64(const int64_t& n) {
  Extended r;
  asm volatile("fildll %1" : "=t"(r) : "m"(n));
  return r;
}

enum class Order : uint8_t { Less, Equal, Greater, Unordered };

// Ordered comparison (fcomi): a NaN operand raises invalid.
inline Order CompareOrdered(Extended a, Extended b) {
  uint8_t below, equal, parity;
  asm volatile("fcomi %%st(1), %%st" : "=@ccb"(below), "=@cce"(equal), "=@ccp"(parity) : "t"(a), "u"(b));
  if (parity) return Order::Unordered;
  if (equal) return Order::Equal;
  return below ? Order::Less : Order::Greater;
}
// Unordered comparison (fucomi): only a signalling NaN raises invalid.
inline Order CompareUnordered(Extended a, Extended b) {
  uint8_t below, equal, parity;
  asm volatile("fucomi %%st(1), %%st" : "=@ccb"(below), "=@cce"(equal), "=@ccp"(parity) : "t"(a), "u"(b));
  if (parity) return Order::Unordered;
  if (equal) return Order::Equal;
  return below ? Order::Less : Order::Greater;
}

}  // namespace x87
}  // namespace zemath
