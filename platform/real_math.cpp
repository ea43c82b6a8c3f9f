// ExpReal and IntegerPower.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "platform/real_math.h"

namespace zemath {

Extended ExpReal(const FpuSession& fpu, Extended x) {
  Extended t = fpu.Mul(x, x87::Log2E());
  Extended n = fpu.RoundToIntegral(t);
  Extended f = fpu.Sub(t, n);
  Extended r = fpu.Add(fpu.F2xm1(f), 1.0L);
  return fpu.Scale(r, n);
}

Extended IntegerPower(const FpuSession& fpu, Extended x, int32_t n) {
  if (n == 0) return 1.0L;
  uint32_t m = static_cast<uint32_t>(n);
  if (n < 0) {
    x = fpu.Div(1.0L, x);
    m = 0u - m;
  }
  Extended r = 1.0L;
  for (;;) {
    bool bit = m & 1u;
    m >>= 1;
    if (bit) {
      r = fpu.Mul(r, x);
      if (m == 0) break;
    }
    x = fpu.Mul(x, x);
  }
  return r;
}

}  // namespace zemath
