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

// Token tests compare the text exactly; names are already lower-cased.
inline bool TokenIs(const TZEMathParse& e, char c) { return e.Token.Is(c); }
inline bool TokenIs(const TZEMathParse& e, std::string_view text) { return e.Token == text; }

// The current token must be c, one of "(", ")" and "]"; any other is the
// syntax error. The token stays current.
inline void Expect(const TZEMathParse& e, char c) {
  if (!TokenIs(e, c)) FailExpected(e, c == ')' ? "')' expected" : c == ']' ? "']' expected" : "'(' expected");
}

// The next argument of a list: with a "," current, reads the sum after it
// into v and gives true; with any other token, gives false.
inline bool NextArgument(TZEMathParse& e, double& v) {
  if (!TokenIs(e, ',')) return false;
  ParseSum(e, v);
  return true;
}

}  // namespace zemath
