// ExprTk as the benchmark's second peer (bench/exprtk_road.h).
#include "bench/exprtk_road.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exprtk.hpp>

namespace zemath::bench {
namespace {

// The symbol table with a and b, the expression bound to it, and the parser.
struct Peer {
  // The symbol table keeps references to a and b, not their values, so both must stay at the same
  // address for as long as the expression is evaluated.
  double a;
  double b = 0;
  exprtk::symbol_table<double> symbols;
  exprtk::expression<double> expression;
  exprtk::parser<double> parser;
  explicit Peer(double x) : a(x) {
    symbols.add_variable("a", a);
    symbols.add_variable("b", b);
    // Must precede Compile: the parser resolves a and b through the tables registered with the
    // expression.
    expression.register_symbol_table(symbols);
  }
  bool Compile(const std::string& text) { return parser.compile(text, expression); }
};

}  // namespace

// On refusal, value is left untouched.
bool ExprtkValue(const std::string& text, double x, double& value) {
  Peer peer(x);
  if (!peer.Compile(text)) return false;
  value = peer.expression.value();
  return true;
}

void TimeExprtkParse(benchmark::State& state, const std::string& text, double x) {
  Peer peer(x);
  for (auto _ : state) {
    if (!peer.Compile(text)) {
      state.SkipWithError("ExprTk refused the text");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    double r = peer.expression.value();
    benchmark::DoNotOptimize(r);
  }
  // Five-byte "a + b" over 1,000 iterations counts as 5,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void TimeExprtkEval(benchmark::State& state, const std::string& text, double x) {
  Peer peer(x);
  // Compiled before the loop, so its cost stays out of the timing.
  if (!peer.Compile(text)) {
    state.SkipWithError("ExprTk refused the text");
    return;
  }
  for (auto _ : state) {
    double r = peer.expression.value();
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace zemath::bench
