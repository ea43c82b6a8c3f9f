// Argument references: %0, %n and the indexed forms %n(i), %n[i], %n[i, j].
#pragma once

#include "calc/element.h"

namespace zemath {

// Called with "%" as the current token; writes the referenced value and
// returns with the first token after the reference current.
void ParseArgRef(TZEMathParse& e, double& result);

}  // namespace zemath
