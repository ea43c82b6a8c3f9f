// Numeric helpers shared by the operators and the built-in functions, each
// computed operation by operation in the extended format under an FPU session.
#pragma once

#include <cstdint>

#include "platform/fpu.h"

namespace zemath {

// The integer store in the calling thread's rounding mode. A NaN, an infinity
// or a value outside [-2^63, 2^63) is an invalid operation: a fault where the
// caller unmasks it, -9223372036854775808 where it is masked.
inline int64_t RoundToInt64(const FpuSession& fpu, Extended x) { return fpu.StoreInt64(x); }

// e^x in five steps: t = x * log2(e); n = t rounded to an integral value in the
// current mode; f = t - n; r = (2^f - 1) + 1; r * 2^n. Of an infinity it is an
// invalid operation (inf - inf in the third step).
Extended ExpReal(const FpuSession& fpu, Extended x);

// x^n by repeated squaring in the extended format; x^0 is 1 for every x, and a
// negative n works on 1 / x with -n taken as unsigned.
Extended IntegerPower(const FpuSession& fpu, Extended x, int32_t n);

}  // namespace zemath
