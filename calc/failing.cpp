// The raises of the syntax error and of missing data, and the reasons of
// the syntax errors that depend on the current token.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "calc/failing.h"

namespace zemath {
namespace {

// What is wrong with a tokNone token. The tokenizer leaves a malformed
// number's text in Token, and for an empty one stops on the character it
// could not use: a sign after an operator, or an unlisted character.
const char* MalformedReason(const TZEMathParse& e) {
  if (!e.Token.empty()) return "malformed number";
  char c = *e.Scan.Cursor;
  return c == '+' || c == '-' ? "sign right after an operator" : "character not allowed";
}

}  // namespace

void FailSyntax(const TZEMathParse& e, const char* reason) { TakeFailureExit(e.Running->Exit, errSyntax, reason); }

void FailNoData(const TZEMathParse& e, const char* reason) { TakeFailureExit(e.Running->Exit, errNoData, reason); }

void FailExpected(const TZEMathParse& e, const char* expected) {
  FailSyntax(e, KindOf(e.Scan.Current) == tokNone ? MalformedReason(e) : expected);
}

void FailOperandExpected(const TZEMathParse& e) {
  FailExpected(e, KindOf(e.Scan.Current) == tokEnd ? "unexpected end of text" : "operand expected");
}

}  // namespace zemath
