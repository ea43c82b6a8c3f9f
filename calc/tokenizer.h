// The tokenizer: cuts ExprText into tokens one at a time.
#pragma once

#include "calc/element.h"

namespace zemath {

// Scans from Pos: leaves the token's text in Token and its kind in TokenKind
// and moves Pos past what it consumed. Never raises; what it cannot use comes
// back as tokNone.
void NextToken(TZEMathParse& e);

}  // namespace zemath
