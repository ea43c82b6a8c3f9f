// The guarded road's instruction counts, which the instruction counter's host
// cannot reach through the exports: valgrind models no x87 control word, so
// every request there runs under 0x037F, bare. This host calls the element's
// Calculate directly, as the tests do, once with the fastest road (bare
// here) and once with the guarded road forced on (FpuModeRequest::Guarded,
// which runs guarded under any word, its guards testing no flag), and counts
// both the way zemath_instructions counts doWork: callgrind dumps named
// "road R mode M requests N" around 1 and 1,001 requests. Prints one line per
// row on stdout, tab-separated: R, label, bytes, terms (of a long sum of
// literals, else 0), each mode's outcome.
//
//   zemath_road_instructions   (under callgrind; scripts/instructions.sh runs it)
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/element_setup.h"
#include "bench/expression_set.h"

namespace zemath::bench {
namespace {

struct Outcome {
  uint32_t results = 0;
  uint32_t errors = 0;
};

void ZEMATH_REGISTER OnResult(void* target, TData*, uint16_t) { ++static_cast<Outcome*>(target)->results; }
void ZEMATH_REGISTER OnError(void* target, TData*, uint16_t) { ++static_cast<Outcome*>(target)->errors; }

using Handler = void(ZEMATH_REGISTER*)(void*, TData*, uint16_t);
constexpr Handler kModes[2] = {&TZEMathParse::CalculateIn<FpuModeRequest::Fastest>,
                               &TZEMathParse::CalculateIn<FpuModeRequest::Guarded>};

// Counts n requests; callgrind's counters are zeroed just before the first
// and dumped under name just after the last. True when all n completed.
bool Count(Handler calculate, TZEMathParse& e, TData& request, Outcome& out, uint32_t n, const std::string& name) {
  out = Outcome();
  CALLGRIND_ZERO_STATS;
  for (uint32_t i = 0; i < n; ++i) calculate(&e, &request, 0);
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  return out.results == n && out.errors == 0;
}

int Run() {
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "zemath_road_instructions: run it under callgrind (scripts/instructions.sh does)\n");
    return 64;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Expression& x : ExpressionSet()) rows.emplace_back(x.name, x.text);
  for (const auto& row : CounterRows()) rows.push_back(row);
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& [label, text] = rows[r];
    size_t terms = LiteralTerms(text);
    std::printf("%zu\t%s\t%zu\t%zu", r, label.c_str(), text.size(), terms >= kLongSum ? terms : 0);
    for (int m = 0; m < 2; ++m) {
      Outcome out;
      TZEMathParse e;
      SetUpAsProject(e, text, MakeLink(OnResult, &out, 0), MakeLink(OnError, &out, 1));
      TData request = RealRequest(kRequestValue);
      bool ok = Count(kModes[m], e, request, out, 1, "settle");
      for (uint32_t n : {1u, 1001u})
        ok = ok && Count(kModes[m], e, request, out, n,
                         "road " + std::to_string(r) + " mode " + std::to_string(m) + " requests " + std::to_string(n));
      if (!ok) {
        std::fprintf(stderr, "zemath_road_instructions: a request of %s did not complete\n", label.c_str());
        return 1;
      }
      std::printf("\tresult");
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace zemath::bench

int main() { return zemath::bench::Run(); }
