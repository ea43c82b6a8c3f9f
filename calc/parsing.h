// The words the grammar, the built-in functions and the argument references
// read the token stream with.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <string_view>

#include "calc/element.h"
#include "calc/failing.h"
#include "calc/grammar.h"
#include "calc/tokenizer.h"

namespace zemath {

// The evaluation's FPU session; needs e.Running.
inline FpuSession& Fpu(const TZEMathParse& e) { return e.Running->Fpu; }

// A name token whose text is exactly name (names are already lower-cased).
inline bool IsName(const TZEMathParse& e, TTok t, std::string_view name) { return t == tokName && e.Token == name; }

// The current token t must be c, one of "(", ")" and "]"; any other is the
// syntax error.
inline void Expect(const TZEMathParse& e, TTok t, char c) {
  if (t != TokenOf(c)) FailExpected(e, c == ')' ? "')' expected" : c == ']' ? "']' expected" : "'(' expected");
}

// The next argument of a list: with t a ",", reads the sum after it into v,
// leaves t the token after that sum and gives true; with any other token,
// gives false.
inline bool NextArgument(TZEMathParse& e, TTok& t, double& v) {
  if (t != TokenOf(',')) return false;
  t = ParseSum(e, v);
  return true;
}

}  // namespace zemath
