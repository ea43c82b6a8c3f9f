// The recursive-descent evaluator: each level computes its value while it
// scans, writing a 64-bit real into the location its caller supplies, and
// gives the token that follows what it read.
#pragma once

#include "calc/element.h"

namespace zemath {

// How deeply sub-expressions (parentheses, function arguments, indices) may
// nest inside the whole text; one more is a syntax error instead of a stack
// overflow. Measured per level (i386, GCC 12, -O2): about 240 bytes through
// parentheses, 340 through a function argument and 480 through an index; with
// AddressSanitizer 990, 1150 and 1710. So 64 levels stay near 30 KiB, and
// near 110 KiB in a sanitizer build, well under a 256 KiB budget.
inline constexpr int kMaxNesting = 64;

// Evaluates the whole text from its first token; needs e.Running.
void EvaluateExpression(TZEMathParse& e, double& result);
// sum -> product { ("+" | "-") product }, from the token after the current
// one (or, at the start, the first); used for function arguments and indices
// too. Gives the first token after the sum.
// speed (step 21): the sum reads its first token itself, so that a token
// read is not expanded at each of its callers.
TTok ParseSum(TZEMathParse& e, double& result);

}  // namespace zemath
