// Argument references: %0, %n and the indexed forms %n(i), %n[i], %n[i, j].
#pragma once

#include "calc/element.h"

namespace zemath {

// Called with "%" as the current token; writes the referenced value and
// gives the first token after the reference.
TTok ParseArgRef(TZEMathParse& e, double& result);

}  // namespace zemath
