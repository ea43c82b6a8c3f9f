// The recursive-descent evaluator: each level computes its value while it
// scans, writing a 64-bit real into the location its caller supplies.
#pragma once

#include "calc/element.h"

namespace zemath {

// Evaluates the whole text from its first token; needs e.Running.
void EvaluateExpression(TZEMathParse& e, double& result);
// sum -> product { ("+" | "-") product }; used for function arguments and
// indices too. On return the current token is the first one after the sum.
void ParseSum(TZEMathParse& e, double& result);

// x := x^y.
void RealPower(const FpuSession& fpu, double& x, const double& y);

}  // namespace zemath
