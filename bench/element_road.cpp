// The element's own road: TZEMathParse::Calculate on an element with the
// project's settings, the loop calling it directly, so nothing but the
// element's work is timed.
#include "bench/element_road.h"

#include <benchmark/benchmark.h>

#include "bench/element_setup.h"
#include "calc/element.h"
#include "core/data.h"
#include "core/link.h"
#include "platform/real_bits.h"

namespace zemath::bench {
namespace {

void ZEMATH_REGISTER OnResult(void* target, TData* value, uint16_t) {
  auto& out = *static_cast<ElementOutcome*>(target);
  CopyReal(out.result, value->RealValue);
  ++out.results;
}

void ZEMATH_REGISTER OnError(void* target, TData*, uint16_t) { ++static_cast<ElementOutcome*>(target)->errors; }

// The project's settings, the two outputs wired to out.
void SetUp(TZEMathParse& e, const std::string& text, ElementOutcome& out) {
  SetUpAsProject(e, text, MakeLink(OnResult, &out, 0), MakeLink(OnError, &out, 1));
}

}  // namespace

ElementOutcome CalculateOnce(const std::string& text, double x) {
  ElementOutcome out;
  TZEMathParse e;
  SetUp(e, text, out);
  TData request = RealRequest(x);
  TZEMathParse::Calculate(&e, &request, 0);
  return out;
}

void TimeCalculate(benchmark::State& state, const std::string& text, double x) {
  ElementOutcome out;
  TZEMathParse e;
  SetUp(e, text, out);
  TData request = RealRequest(x);
  for (auto _ : state) {
    TZEMathParse::Calculate(&e, &request, 0);
    benchmark::DoNotOptimize(out.result);
  }
  if (out.errors != 0 || out.results != state.iterations()) state.SkipWithError("a request failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace zemath::bench
