// The operations of the grammar's operators, each on stored 64-bit reals:
// the operands loaded, the operation in the extended format, the result
// stored, all through the evaluation's FPU session.
#pragma once

#include <cstdint>

#include "platform/fpu.h"

namespace zemath {

enum class Op : uint8_t { None, Add, Sub, Mul, Div, IntDiv, IntMod };

// left := left + right or left - right.
// speed (steps 2 and 4): inline at the sum, since every term of a long sum
// runs it, with the mode's operation set chosen once for its four operations.
[[gnu::always_inline]] inline void ApplySum(const FpuSession& fpu, Op op, double& left, const double& right) {
  fpu.WithOps([&](auto ops) __attribute__((always_inline)) {
    Extended a = ops.Load(left);
    Extended b = ops.Load(right);
    ops.Store(op == Op::Add ? ops.Add(a, b) : ops.Sub(a, b), left);
  });
}

// left := left op right for "/", "div" and "mod". Out of line: the grammar
// levels recurse, and whatever is inlined into them (the FPU temporaries,
// and under a sanitizer their guard zones) would sit on the stack once per
// nesting level.
[[gnu::noinline]] void ApplyDivisionOp(const FpuSession& fpu, Op op, double& left, const double& right);

// left := left op right for "*", "/", "div" and "mod".
// speed (step 20): "*" inline, as the sum's operations are, with the mode's
// operation set chosen once; the divisions, with their zero rule, a call.
[[gnu::always_inline]] inline void ApplyProductOp(const FpuSession& fpu, Op op, double& left, const double& right) {
  if (op != Op::Mul) {
    ApplyDivisionOp(fpu, op, left, right);
    return;
  }
  fpu.WithOps([&](auto ops) __attribute__((always_inline)) {
    Extended a = ops.Load(left);
    Extended b = ops.Load(right);
    ops.Store(ops.Mul(a, b), left);
  });
}

// x := x^y.
void RealPower(const FpuSession& fpu, double& x, const double& y);

}  // namespace zemath
