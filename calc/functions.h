// The thirty built-in functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "calc/element.h"

namespace zemath {

// The number (1 to 30) of a function name, or 0 for any other name.
uint8_t FunctionNumber(std::string_view name);
// The same for a name of 1 to 8 bytes given as one number, its first byte
// lowest and zero bytes after its end (TTokenText::Packed).
uint8_t FunctionNumberOfKey(uint64_t key);

// Called with the function's name as the current token; reads "(" and the
// arguments, writes the value, and returns with the closing ")" current.
void EvalFunction(TZEMathParse& e, double& result, uint8_t number);

}  // namespace zemath
