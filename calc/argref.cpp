// Argument references (not yet supported: "%" is a syntax error).
#include "calc/argref.h"

#include "platform/exception.h"

namespace zemath {

void ParseArgRef(TZEMathParse&, double&) { RaiseSyntaxError(); }

}  // namespace zemath
