// A small timing host on the host kit, for both targets (the Windows DLL is
// timed under wine): loads the library as a host does and times doWork for
// every row of the benchmark's set under 0x037F, under 0x037F beside a
// mask-changing pair of its own, and under 0x1332, and each failure row
// beside its successful twin; given a second library file (--baseline),
// times its doWork beside; and the mask-changing control-word pair that a
// speculating request under 0x1332 pays. Only the standard library's clock, so it needs
// neither Google Benchmark nor the peer. Rounds are interleaved (each round
// times every row once, the build under test then the baseline, then the
// pair), and every row keeps its fastest repetition.
//
//   zemath_timing_host [--library=PATH] [--baseline=PATH] [--rounds=N]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/expression_set.h"
#include "bench/mask_pair.h"
#include "host/fpu.h"
#include "host/library.h"

namespace zemath::bench {
namespace {

// Slower than the baseline by more than this (fastest against fastest) is flagged.
constexpr double kSlowerFlag = 1.02;

uint32_t results = 0, errors = 0;

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t) {
  if (index == 0 && data->Kind == dkReal)
    ++results;
  else
    ++errors;
}

// One timed row of one build: a text, the host word, and whether every
// request fails.
struct Row {
  std::string text;
  uint16_t cw;
  bool fails;
  bool besidePair = false;  // each request after a PairOnDefaultWord of its own
  double best = 1e300;      // ns per request, the fastest repetition
  bool wrong = false;       // a request did not end as the row says
};

// Runs step n times, doubling n from 64 until the whole takes about 5 ms,
// and keeps the fastest ns per step in best. Returns the steps run in all.
template <class Step>
uint32_t Repeat(double& best, Step step) {
  uint32_t steps = 0;
  for (uint32_t n = 64;; n *= 2) {
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < n; ++i) step();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    steps += n;
    if (ns >= 5e6 || n >= (1u << 24)) {
      best = std::min(best, ns / n);
      return steps;
    }
  }
}

// One repetition of a row through one build's doWork.
void Repeat(const host::Library& lib, Row& row) {
  TDllData text = {dkString, {0}, const_cast<char*>(row.text.c_str())};
  lib.doWork(&text, 1);
  double value = kRequestValue;
  const TDllData request = {dkReal, {0}, &value};
  host::SetHostControlWord(row.cw);
  results = errors = 0;
  uint32_t sent = row.besidePair ? Repeat(row.best,
                                          [&] {
                                            PairOnDefaultWord();
                                            lib.doWork(&request, 0);
                                          })
                                 : Repeat(row.best, [&] { lib.doWork(&request, 0); });
  if ((row.fails ? errors : results) != sent) row.wrong = true;
  host::SetHostControlWord(kDefaultCw);
}

// One repetition of the pair alone, under the word it restores.
void RepeatPair(double& best) {
  host::SetHostControlWord(kUnmaskedCw);
  Repeat(best, [] { MaskChangingPair(); });
  host::SetHostControlWord(kDefaultCw);
}

std::string Ns(const Row& row) {
  if (row.wrong) return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", row.best);
  return buf;
}

std::string Ratio(double r, const char* format = "%.2f×") {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, r);
  return buf;
}

// A row's cells: its ns and, with a baseline, the baseline's and the ratio,
// flagged when slower than the baseline beyond kSlowerFlag.
std::string Cells(const std::vector<Row> rows[], bool withBaseline, size_t i) {
  const Row& row = rows[0][i];
  std::string cells = " " + Ns(row) + " |";
  if (!withBaseline) return cells;
  const Row& base = rows[1][i];
  double r = row.best / base.best;
  return cells + " " + Ns(base) + " | " + Ratio(r, "%.3f×") + (r > kSlowerFlag ? " SLOWER" : "") + " |";
}

int Run(const std::string paths[2], int rounds) {
  bool withBaseline = !paths[1].empty();
  const int builds = withBaseline ? 2 : 1;
  host::Library libs[2];
  for (int b = 0; b < builds; ++b) {
    // A baseline may predate the error details, which are not measured.
    libs[b] = host::LoadLibraryFile(paths[b], host::Exports::WithoutErrorDetails);
    if (!libs[b].error.empty()) {
      std::fprintf(stderr, "zemath_timing_host: %s\n", libs[b].error.c_str());
      return 2;
    }
    libs[b].DllInit(OnEvent, nullptr, 0);
  }
  // The same file twice is one loaded library with a single project.
  if (withBaseline && libs[0].doWork == libs[1].doWork) {
    std::fprintf(stderr,
                 "zemath_timing_host: %s and %s load as the same library; to time a build against itself, "
                 "copy it to another folder\n",
                 paths[0].c_str(), paths[1].c_str());
    return 64;
  }
  const std::vector<Expression> set = ExpressionSet();
  const std::vector<FailureRow> failures = FailureSet();
  std::vector<Row> rows[2];
  for (const Expression& x : set) {
    rows[0].push_back({x.text, kDefaultCw, false});
    rows[0].push_back({x.text, kUnmaskedCw, false});
    rows[0].push_back({x.text, kDefaultCw, false, true});
  }
  for (const FailureRow& f : failures) {
    rows[0].push_back({f.failing, f.cw, true});
    rows[0].push_back({f.twin, f.cw, false});
  }
  rows[1] = rows[0];
  double pair = 1e300;
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < rows[0].size(); ++i)
      for (int b = 0; b < builds; ++b) Repeat(libs[b], rows[b][i]);
    RepeatPair(pair);
  }

  std::printf("zemath timing host: doWork of %s, ns per request, fastest of %d interleaved rounds\n", paths[0].c_str(),
              rounds);
  if (withBaseline)
    std::printf("baseline: doWork of %s; / baseline above %.2f is flagged SLOWER\n", paths[1].c_str(), kSlowerFlag);
  std::printf("pair: fldcw 0x%04X then fldcw 0x%04X, alone in the loop: %.1f ns\n", kMaskedCw, kUnmaskedCw, pair);
  std::printf("beside a pair: each request under 0x%04X after fldcw 0x%04X then fldcw 0x%04X\n\n", kDefaultCw,
              kInvalidUnmaskedCw, kDefaultCw);
  const char* baseColumns = withBaseline ? " baseline | / baseline |" : "";
  const char* baseRule = withBaseline ? "--:|--:|" : "";
  std::printf(
      "| expression | 0x037F |%s 0x1332 |%s 0x1332 / 0x037F | 0x037F beside a pair |%s "
      "0x1332 / beside a pair |\n|---|--:|%s--:|%s--:|--:|%s--:|\n",
      baseColumns, baseColumns, baseColumns, baseRule, baseRule, baseRule);
  size_t i = 0;
  for (const Expression& x : set) {
    const Row& masked = rows[0][i];
    const Row& unmasked = rows[0][i + 1];
    const Row& beside = rows[0][i + 2];
    std::string maskedCells = Cells(rows, withBaseline, i++);
    std::string unmaskedCells = Cells(rows, withBaseline, i++);
    std::string besideCells = Cells(rows, withBaseline, i++);
    std::printf("| %s |%s%s %s |%s %s |\n", x.name.c_str(), maskedCells.c_str(), unmaskedCells.c_str(),
                Ratio(unmasked.best / masked.best).c_str(), besideCells.c_str(),
                Ratio(unmasked.best / beside.best).c_str());
  }
  std::printf(
      "\n| failing | its successful twin | control word | fail |%s twin |%s fail / twin |\n"
      "|---|---|--:|--:|%s--:|%s--:|\n",
      baseColumns, baseColumns, baseRule, baseRule);
  for (const FailureRow& f : failures) {
    const Row& fail = rows[0][i];
    const Row& twin = rows[0][i + 1];
    std::string failCells = Cells(rows, withBaseline, i++);
    std::string twinCells = Cells(rows, withBaseline, i++);
    std::printf("| «%s» | «%s» | 0x%04X |%s%s %s |\n", f.failing.c_str(), f.twin.c_str(), f.cw, failCells.c_str(),
                twinCells.c_str(), Ratio(fail.best / twin.best).c_str());
  }
  for (int b = 0; b < builds; ++b)
    for (const Row& row : rows[b])
      if (row.wrong) return 1;
  return 0;
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  std::string paths[2] = {zemath::host::DefaultLibraryPath(), ""};
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--library=", 0) == 0) {
      paths[0] = arg.substr(10);
    } else if (arg.rfind("--baseline=", 0) == 0) {
      paths[1] = arg.substr(11);
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else {
      std::fprintf(stderr, "usage: zemath_timing_host [--library=PATH] [--baseline=PATH] [--rounds=N]\n");
      return 64;
    }
  }
  return zemath::bench::Run(paths, rounds);
}
