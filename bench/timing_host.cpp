// A small timing host on the host kit, for both targets (the Windows DLL is
// timed under wine): loads the library as a host does and times doWork for
// every row of the benchmark's set under 0x037F and 0x1332, and each failure
// row beside its successful twin. Only the standard library's clock, so it
// needs neither Google Benchmark nor the peer. Every row is timed in rounds,
// one repetition of each row per round, and keeps its fastest repetition.
//
//   zemath_timing_host [--library=PATH] [--rounds=N]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/expression_set.h"
#include "host/fpu.h"
#include "host/library.h"

namespace zemath::bench {
namespace {

host::Library lib;
uint32_t results = 0, errors = 0;

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t) {
  if (index == 0 && data->Kind == dkReal)
    ++results;
  else
    ++errors;
}

// One timed row: a text, the host word, and whether every request fails.
struct Row {
  std::string text;
  uint16_t cw;
  bool fails;
  double best = 1e300;  // ns per request, the fastest repetition
  bool wrong = false;   // a request did not end as the row says
};

// One repetition: enough requests for about 5 ms, timed as a whole.
void Repeat(Row& row) {
  TDllData text = {dkString, {0}, const_cast<char*>(row.text.c_str())};
  lib.doWork(&text, 1);
  double value = kRequestValue;
  const TDllData request = {dkReal, {0}, &value};
  host::SetHostControlWord(row.cw);
  uint32_t n = 64;
  for (;;) {
    results = errors = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < n; ++i) lib.doWork(&request, 0);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if ((row.fails ? errors : results) != n) row.wrong = true;
    if (ns >= 5e6 || n >= (1u << 24)) {
      row.best = std::min(row.best, ns / n);
      break;
    }
    n *= 2;
  }
  host::SetHostControlWord(0x037F);
}

std::string Cell(double ns, bool wrong) {
  if (wrong) return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", ns);
  return buf;
}

int Run(const std::string& path, int rounds) {
  lib = host::LoadLibraryFile(path);
  if (!lib.error.empty()) {
    std::fprintf(stderr, "zemath_timing_host: %s\n", lib.error.c_str());
    return 2;
  }
  lib.DllInit(OnEvent, nullptr, 0);
  const std::vector<Expression> set = ExpressionSet();
  const std::vector<FailureRow> failures = FailureSet();
  std::vector<Row> rows;
  for (const Expression& x : set) {
    rows.push_back({x.text, 0x037F, false});
    rows.push_back({x.text, 0x1332, false});
  }
  for (const FailureRow& f : failures) {
    rows.push_back({f.failing, f.cw, true});
    rows.push_back({f.twin, f.cw, false});
  }
  for (int r = 0; r < rounds; ++r)
    for (Row& row : rows) Repeat(row);

  std::printf("zemath timing host: doWork of %s, ns per request, fastest of %d rounds\n\n", path.c_str(), rounds);
  std::printf("| expression | 0x037F | 0x1332 | 0x1332 / 0x037F |\n|---|--:|--:|--:|\n");
  size_t i = 0;
  for (const Expression& x : set) {
    const Row& masked = rows[i++];
    const Row& unmasked = rows[i++];
    std::printf("| %s | %s | %s | %.2f× |\n", x.name.c_str(), Cell(masked.best, masked.wrong).c_str(),
                Cell(unmasked.best, unmasked.wrong).c_str(), unmasked.best / masked.best);
  }
  std::printf(
      "\n| failing | its successful twin | control word | fail | twin | fail / twin |\n"
      "|---|---|--:|--:|--:|--:|\n");
  bool wrong = false;
  for (const FailureRow& f : failures) {
    const Row& fail = rows[i++];
    const Row& twin = rows[i++];
    wrong = wrong || fail.wrong || twin.wrong;
    std::printf("| «%s» | «%s» | 0x%04X | %s | %s | %.2f× |\n", f.failing.c_str(), f.twin.c_str(), f.cw,
                Cell(fail.best, fail.wrong).c_str(), Cell(twin.best, twin.wrong).c_str(), fail.best / twin.best);
  }
  for (const Row& row : rows) wrong = wrong || row.wrong;
  return wrong ? 1 : 0;
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  std::string path = zemath::host::DefaultLibraryPath();
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--library=", 0) == 0) {
      path = arg.substr(10);
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else {
      std::fprintf(stderr, "usage: zemath_timing_host [--library=PATH] [--rounds=N]\n");
      return 64;
    }
  }
  return zemath::bench::Run(path, rounds);
}
