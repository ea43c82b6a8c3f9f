// The built-in functions: the name table, and the evaluator.
#include "calc/functions.h"

#include <array>

#include "platform/exception.h"

namespace zemath {
namespace {

// ORDER: entry i is function number i + 1.
constexpr std::array<std::string_view, 30> kFunctionNames = {
    "cos",   "sin",   "tg",     "ctg", "arccos", "arcsin", "arctg", "arcctg", "atan", "ch",
    "sh",    "th",    "cth",    "arcch", "arcsh", "arcth", "arccth", "log",  "lg",   "ln",
    "exp",   "sqr",   "sqrt",   "abs", "sign",   "round",  "frac",  "trunc", "min",  "max"};

}  // namespace

uint8_t FunctionNumber(std::string_view name) {
  for (size_t i = 0; i < kFunctionNames.size(); ++i)
    if (kFunctionNames[i] == name) return static_cast<uint8_t>(i + 1);
  return 0;
}

// Not yet supported: every function call is a syntax error.
void EvalFunction(TZEMathParse&, double&, uint8_t) { RaiseSyntaxError(); }

}  // namespace zemath
