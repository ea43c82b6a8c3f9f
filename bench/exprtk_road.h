// The second peer parser, ExprTk: its header is large and slow to compile,
// so it is included by bench/exprtk_road.cpp alone, and the benchmark sees
// only these functions. Built only where the header is given
// (ZEMATH_EXPRTK_INCLUDE_DIR, which scripts/bench.sh fetches and sets).
// Timed as muparser is: a parser and an expression bound to the variables
// a (the request value) and b (0), made once, then on every call either
// the text compiled and evaluated, or a compiled expression evaluated.
#pragma once

#include <string>

namespace benchmark {
class State;
}

namespace zemath::bench {

// The value of text with a = x and b = 0; false where ExprTk refuses the text.
bool ExprtkValue(const std::string& text, double x, double& value);

// Compile and evaluate on every call: the work one request costs the library.
void TimeExprtkParse(benchmark::State& state, const std::string& text, double x);

// Evaluation of an expression compiled once: what a compiled form buys.
void TimeExprtkEval(benchmark::State& state, const std::string& text, double x);

}  // namespace zemath::bench
