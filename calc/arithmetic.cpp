// The operations of "*", "/", "div", "mod" and "^".
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "calc/arithmetic.h"

#include "platform/error_codes.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

// left := left / right, each operand loaded, the result stored.
void Divide(const FpuSession& fpu, double& left, const double& right) {
  Extended a = fpu.Load(left);
  Extended b = fpu.Load(right);
  fpu.Store(fpu.Div(a, b), left);
}

// The zero rule of "/", "div" and "mod": a right operand equal to zero (of
// either sign) or not a number leaves the left one exactly as it is.
bool IsZeroOrNaN(const FpuSession& fpu, const double& right) {
  x87::Order o = fpu.CompareUnordered(fpu.Load(right), 0.0L);
  return o == x87::Order::Equal || o == x87::Order::Unordered;
}

// "div" and "mod" on the operands rounded to 64-bit integers (right first).
// A divisor that rounds to 0 is the integer division fault, whatever the
// masks. The most negative value divided by -1 wraps to itself, with
// remainder 0, instead of overflowing (undefined in C++, a trap in the
// processor's own division).
void IntegerDivide(const FpuSession& fpu, Op op, double& left, const double& right) {
  int64_t d = RoundToInt64(fpu, fpu.Load(right));
  int64_t n = RoundToInt64(fpu, fpu.Load(left));
  if (d == 0) fpu.Fault(errIntegerDivide);
  int64_t r;
  if (d == -1)
    r = op == Op::IntMod ? 0 : static_cast<int64_t>(0u - static_cast<uint64_t>(n));
  else
    r = op == Op::IntMod ? n % d : n / d;
  fpu.Store(x87::LoadInt64(r), left);
}

}  // namespace

void ApplyDivisionOp(const FpuSession& fpu, Op op, double& left, const double& right) {
  if (IsZeroOrNaN(fpu, right))
    return;
  else if (op == Op::Div)
    Divide(fpu, left, right);
  else
    IntegerDivide(fpu, op, left, right);
}

// An integral y (or a NaN) by repeated multiplication, any other y as
// e^(y * ln x), with ln x = ln 2 * log2 x.
void RealPower(const FpuSession& fpu, double& x, const double& y) {
  Extended ey = fpu.Load(y);
  int32_t n = static_cast<int32_t>(RoundToInt64(fpu, ey));  // the low 32 bits
  x87::Order o = fpu.CompareUnordered(x87::LoadInt64(n), ey);
  Extended r;
  if (o == x87::Order::Equal || o == x87::Order::Unordered)
    r = IntegerPower(fpu, fpu.Load(x), n);
  else
    r = ExpReal(fpu, fpu.Mul(fpu.Yl2x(x87::Ln2(), fpu.Load(x)), ey));
  fpu.Store(r, x);
}

}  // namespace zemath
