// How an evaluation of the element ends early: one raise for each kind of
// failure found in calc/ (the syntax error, missing data), each with a
// constant reason, through the evaluation's failure exit
// (platform/failure.h). Numeric faults leave through the FPU session, and
// exhausted memory through the token text, the one thing that allocates.
//
// Reasons never hold the offending name or number: a reader finds those at
// the position where the evaluation stopped.
#pragma once

#include "calc/element.h"
#include "platform/error_codes.h"
#include "platform/failure.h"

namespace zemath {

// speed (step 7): out of line, and not marked cold. The grammar's hottest
// code only passes them by, but a cold call in the sum's loop costs GCC's
// register allocation there a dozen instructions a term.
[[noreturn]] void FailSyntax(const TZEMathParse& e, const char* reason);
[[noreturn]] void FailNoData(const TZEMathParse& e, const char* reason);
// The syntax error at a current token that is not what the rule needs: what
// was expected, unless the token is itself malformed (an unlisted character,
// a malformed number, a sign right after an operator), which says so instead.
[[noreturn]] void FailExpected(const TZEMathParse& e, const char* expected);
// The same where an operand must begin, at the end of the text too.
[[noreturn]] void FailOperandExpected(const TZEMathParse& e);

}  // namespace zemath
