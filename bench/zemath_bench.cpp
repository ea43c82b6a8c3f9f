// The benchmark: every expression of the set timed through the library's
// plain interface (doWork, as a host pays it) and through the element's
// Calculate alone, against the peer parsers, muparser and, where its header is
// given, ExprTk (each parsing and evaluating on every call, and evaluating a
// prepared expression), and against three floors (a class table scan of the
// same text, a doWork that reaches no element, and the mask-changing
// control-word pair of a speculating request under 0x1332). Given a second
// build of the library (--baseline=PATH), its doWork road is timed beside the
// first. Prints the tables of ns per request and the ratios, all from the
// same run.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/element_road.h"
#include "bench/expression_set.h"
#include "bench/exprtk_road.h"
#include "bench/mask_pair.h"
#include "host/fpu.h"
#include "host/library.h"
#include "zemath.h"

// 1 where bench/exprtk_road.cpp is built in (bench/CMakeLists.txt).
#ifndef ZEMATH_BENCH_EXPRTK
#define ZEMATH_BENCH_EXPRTK 0
#endif

namespace zemath::bench {
namespace {

constexpr bool kWithExprtk = ZEMATH_BENCH_EXPRTK;

// ---- The host's side -------------------------------------------------------

// Repetitions of every benchmark, run in a random order among all of them
// (random interleaving), so that a slow spell of the machine spreads over all
// rows instead of falling on a few. Each row reports its fastest repetition:
// other work on the machine only ever adds time, so the minimum is the
// figure that varies least from run to run.
constexpr int kRepetitions = 15;
constexpr double kMinTime = 0.05;  // seconds per repetition

using host::SetHostControlWord;

// The library under test (default: the one beside the program) and the
// baseline build timed beside it.
constexpr char kLibraryOption[] = "--library=";
constexpr char kBaselineOption[] = "--baseline=";

// The library builds whose doWork road is timed: the one under test and, if
// given, a baseline, each loaded as a host loads it.
enum Build { kUnderTest, kBaseline, kBuilds };
host::Library builds[kBuilds];

// What the host's event procedure received.
struct Received {
  double result = 0;
  uint32_t results = 0;
  uint32_t errors = 0;
} received;

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t) {
  if (index == 0 && data->Kind == dkReal) {
    std::memcpy(&received.result, data->ValuePtr, sizeof received.result);
    ++received.results;
  } else {
    ++received.errors;
  }
}

void SetText(const host::Library& lib, const std::string& text) {
  TDllData flat = {dkString, {0}, const_cast<char*>(text.c_str())};
  lib.doWork(&flat, 1);
}

// ---- The rows --------------------------------------------------------------

// The ways a row is timed; the last two are the baseline's doWork road.
enum Way {
  kDoWork,
  kDoWorkUnmasked,
  kCalculate,
  kMuparserParse,
  kMuparserEval,
  kExprtkParse,
  kExprtkEval,
  kScan,
  kDoWorkBesidePair,
  kBaseDoWork,
  kBaseDoWorkUnmasked,
  kWays
};
const char* const kWayNames[kWays] = {"doWork",
                                      "doWork@0x1332",
                                      "Calculate",
                                      "muparser_parse_eval",
                                      "muparser_eval",
                                      "exprtk_parse_eval",
                                      "exprtk_eval",
                                      "scan",
                                      "doWork_beside_pair",
                                      "baseline_doWork",
                                      "baseline_doWork@0x1332"};

std::string BenchName(Way way, const Expression& x) { return std::string(kWayNames[way]) + "/" + x.name; }
const char* const kBoundaryFloorNames[kBuilds] = {"doWork_index2", "baseline_doWork_index2"};
constexpr char kPairName[] = "mask_pair@0x1332";

// The request of every timed doWork: a real, as kRequestValue.
double requestValue = kRequestValue;
TDllData RealRequest() { return {dkReal, {0}, &requestValue}; }

// With besidePair, each request under 0x037F follows a mask-changing pair
// of its own (PairOnDefaultWord).
void TimeDoWork(benchmark::State& state, const host::Library& lib, const Expression& x, uint16_t cw,
                bool besidePair = false) {
  SetText(lib, x.text);
  TDllData flat = RealRequest();
  received = Received();
  SetHostControlWord(cw);
  for (auto _ : state) {
    if (besidePair) PairOnDefaultWord();
    lib.doWork(&flat, 0);
    benchmark::DoNotOptimize(received.result);
  }
  SetHostControlWord(kDefaultCw);
  if (received.errors != 0 || received.results != state.iterations()) state.SkipWithError("a request failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.text.size()));
}

// A failure row's failing request or its twin, under the row's host word;
// every request must fail, or complete, as the row says.
void TimeFailureRow(benchmark::State& state, const host::Library& lib, const FailureRow& row, bool failing) {
  SetText(lib, failing ? row.failing : row.twin);
  TDllData flat = RealRequest();
  received = Received();
  SetHostControlWord(row.cw);
  for (auto _ : state) {
    lib.doWork(&flat, 0);
    benchmark::DoNotOptimize(received.result);
  }
  SetHostControlWord(kDefaultCw);
  uint32_t expected = failing ? received.errors : received.results;
  if (expected != state.iterations()) state.SkipWithError(failing ? "a request did not fail" : "a request failed");
}

std::string FailureName(const FailureRow& row, bool failing) {
  char cw[8];
  std::snprintf(cw, sizeof cw, "%04X", row.cw);
  return std::string(failing ? "fail@" : "twin@") + cw + "/" + (failing ? row.failing : row.twin);
}

// The cost of the boundary itself: method point 2 names no element.
void TimeBoundaryFloor(benchmark::State& state, const host::Library& lib) {
  TDllData flat = RealRequest();
  received = Received();
  for (auto _ : state) lib.doWork(&flat, 2);
  if (received.results + received.errors != 0) state.SkipWithError("index 2 reached an element");
}

// What a request under 0x1332 pays for its mask changes, whatever the library
// does besides: the masked word and the host's, alone in the loop.
void TimeMaskPair(benchmark::State& state) {
  SetHostControlWord(kUnmaskedCw);
  for (auto _ : state) MaskChangingPair();
  SetHostControlWord(kDefaultCw);
}

// muparser with its variables: a = the request value, b = 0.
struct Muparser {
  mu::Parser parser;
  double a = kRequestValue;
  double b = 0;
  Muparser() {
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
  }
};

// muparser's value of the row, NaN for a text it refuses (it has a length
// limit).
double MuparserRowValue(const Expression& x) {
  try {
    Muparser peer;
    peer.parser.SetExpr(x.muparser);
    return peer.parser.Eval();
  } catch (const mu::Parser::exception_type&) {
    return NAN;
  }
}

// ExprTk's value of the row, NaN where it refuses the text or is not built.
double ExprtkRowValue(const Expression& x) {
  double value = NAN;
  if constexpr (kWithExprtk)
    if (!ExprtkValue(x.exprtk, kRequestValue, value)) value = NAN;
  return value;
}

// Parse and evaluate on every call: the work one request costs the library.
void TimeMuparserParse(benchmark::State& state, const Expression& x) {
  Muparser peer;
  for (auto _ : state) {
    peer.parser.SetExpr(x.muparser);
    double r = peer.parser.Eval();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.muparser.size()));
}

// Evaluation of a prepared expression: what a compiled form buys.
void TimeMuparserEval(benchmark::State& state, const Expression& x) {
  Muparser peer;
  peer.parser.SetExpr(x.muparser);
  peer.parser.Eval();  // the first evaluation compiles
  for (auto _ : state) {
    double r = peer.parser.Eval();
    benchmark::DoNotOptimize(r);
  }
}

// The least work a tokenizer does: every byte of the text through a 256-entry
// class table, up to the end mark, with the classes summed so the loop cannot
// be dropped.
constexpr uint8_t kEndClass = 2;
constexpr std::array<uint8_t, 256> MakeScanTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c < 32 ? 0 : 3 + c % 5);
  t['\t'] = t[' '] = 1;
  t[1] = kEndClass;
  return t;
}
constexpr std::array<uint8_t, 256> kScanTable = MakeScanTable();

void TimeScan(benchmark::State& state, const Expression& x) {
  std::string text = x.text + '\x01';
  for (auto _ : state) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    benchmark::DoNotOptimize(p);
    uint32_t sum = 0;
    for (uint8_t c; (c = kScanTable[*p]) != kEndClass; ++p) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.text.size()));
}

// One request through a build's doWork, as the timed loop sends it.
Received RequestOnce(const host::Library& lib, const Expression& x) {
  SetText(lib, x.text);
  TDllData flat = RealRequest();
  received = Received();
  lib.doWork(&flat, 0);
  return received;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Close(double peer, double ours) { return std::fabs(peer - ours) <= 1e-9 * std::max(1.0, std::fabs(peer)); }

// Before anything is timed: each row evaluates without an error on both roads
// of the library (and through the baseline's doWork, if given), to the same
// bits on all of them, and close to each peer's value where the peer takes
// the text (the formulas round differently, so not to the same bits).
bool CheckRows(const std::vector<Expression>& set, bool withBaseline) {
  bool ok = true;
  SetHostControlWord(kDefaultCw);
  for (const Expression& x : set) {
    Received base;
    if (withBaseline) base = RequestOnce(builds[kBaseline], x);
    received = RequestOnce(builds[kUnderTest], x);
    ElementOutcome element = CalculateOnce(x.text, kRequestValue);
    bool same = received.results == 1 && received.errors == 0 && element.results == 1 && element.errors == 0 &&
                SameBits(received.result, element.result);
    if (withBaseline && !(base.results == 1 && base.errors == 0 && SameBits(base.result, received.result))) {
      std::fprintf(stderr, "row \"%s\": baseline doWork %.17g (%u results, %u errors), doWork %.17g\n", x.name.c_str(),
                   base.result, base.results, base.errors, received.result);
      ok = false;
    }
    double muparser = MuparserRowValue(x), exprtk = ExprtkRowValue(x);
    if (!std::isnan(muparser)) same = same && Close(muparser, received.result);
    if (!std::isnan(exprtk)) same = same && Close(exprtk, received.result);
    if (!same) {
      std::fprintf(
          stderr, "row \"%s\": doWork %.17g (%u results, %u errors), Calculate %.17g, muparser %.17g, ExprTk %.17g\n",
          x.name.c_str(), received.result, received.results, received.errors, element.result, muparser, exprtk);
      ok = false;
    }
  }
  return ok;
}

// ---- Collecting and printing -----------------------------------------------

// Keeps the fastest of each benchmark's repetitions (ns per iteration), and
// prints a line per benchmark on stderr as it finishes.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        failed = true;
        continue;
      }
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      double t = run.GetAdjustedRealTime();
      auto it = ns.find(name);
      if (it == ns.end() || t < it->second) ns[name] = t;
      if (++seen[name] == kRepetitions) std::fprintf(stderr, "%-48s %12.1f ns\n", name.c_str(), ns[name]);
    }
  }
  std::map<std::string, double> ns;
  std::map<std::string, int> seen;
  bool failed = false;
};

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

std::string Cell(double v, const char* format) {
  if (std::isnan(v)) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

struct Target {
  std::string what;
  double measured;
  double limit;
  bool atMost;  // measured <= limit, else measured >= limit
};

// A benchmark's fastest time in ns, NaN if it did not run.
double Ns(const Collector& c, const std::string& name) {
  auto it = c.ns.find(name);
  return it == c.ns.end() ? NAN : it->second;
}

void PrintTable(const std::vector<Expression>& set, const Collector& c) {
  auto get = [&](const std::string& name) { return Ns(c, name); };
  std::printf("zemath benchmark: ns per request (fastest of %d repetitions), x87 control word 0x%04X\n", kRepetitions,
              kDefaultCw);
  std::printf("machine: %s, %d CPUs\n\n", CpuModel().c_str(), benchmark::CPUInfo::Get().num_cpus);
  std::printf(
      "| expression | bytes | doWork | Calculate | scan | doWork / scan | doWork / Calculate | doWork @0x1332 "
      "| @0x1332 / doWork | doWork beside a pair | @0x1332 / beside a pair |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  std::vector<Target> targets;
  double pair = get(kPairName);
  for (size_t i = 0; i < set.size(); ++i) {
    const Expression& x = set[i];
    double work = get(BenchName(kDoWork, x));
    double calc = get(BenchName(kCalculate, x));
    double parse = get(BenchName(kMuparserParse, x));
    double scan = get(BenchName(kScan, x));
    double unmasked = get(BenchName(kDoWorkUnmasked, x));
    double beside = get(BenchName(kDoWorkBesidePair, x));
    std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", x.name.c_str(), x.text.size(),
                Cell(work, "%.1f").c_str(), Cell(calc, "%.1f").c_str(), Cell(scan, "%.1f").c_str(),
                Cell(work / scan, "%.2f×").c_str(), Cell(work / calc, "%.2f×").c_str(), Cell(unmasked, "%.1f").c_str(),
                Cell(unmasked / work, "%.2f×").c_str(), Cell(beside, "%.1f").c_str(),
                Cell(unmasked / beside, "%.2f×").c_str());
    // The two shortest rows under a Pascal host's word, run guarded.
    if (i == 0) targets.push_back({"\"" + x.name + "\": doWork @0x1332 / doWork", unmasked / work, 1.5, true});
    if (i == 1) targets.push_back({"\"" + x.name + "\": doWork @0x1332 / doWork", unmasked / work, 1.6, true});
    if (!std::isnan(parse))
      targets.push_back({"\"" + x.name + "\": muparser parse+eval / doWork", parse / work, 30, false});
    if (i == 6) targets.push_back({"\"" + x.name + "\": doWork / scan", work / scan, 10, true});
    if (i == 0) targets.push_back({"\"" + x.name + "\": doWork / Calculate", work / calc, 1.5, true});
  }
  // The peers beside the doWork column: each parsing and evaluating on every
  // call, and evaluating a prepared expression.
  std::printf("\nthe peers: parse+eval on every call, and eval of a prepared expression%s\n\n",
              kWithExprtk ? "" : " (ExprTk not built: no exprtk.hpp given)");
  std::printf(
      "| expression | doWork | muparser parse+eval | muparser eval | ExprTk parse+eval | ExprTk eval "
      "| muparser parse+eval / doWork | doWork / muparser eval | ExprTk parse+eval / doWork | doWork / ExprTk eval "
      "|\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (const Expression& x : set) {
    double work = get(BenchName(kDoWork, x));
    double muParse = get(BenchName(kMuparserParse, x)), muEval = get(BenchName(kMuparserEval, x));
    double tkParse = get(BenchName(kExprtkParse, x)), tkEval = get(BenchName(kExprtkEval, x));
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", x.name.c_str(), Cell(work, "%.1f").c_str(),
                Cell(muParse, "%.1f").c_str(), Cell(muEval, "%.1f").c_str(), Cell(tkParse, "%.1f").c_str(),
                Cell(tkEval, "%.1f").c_str(), Cell(muParse / work, "%.1f×").c_str(),
                Cell(work / muEval, "%.2f×").c_str(), Cell(tkParse / work, "%.1f×").c_str(),
                Cell(work / tkEval, "%.2f×").c_str());
  }
  std::printf("\nfloor: doWork at index 2 (reaches no element): %s ns\n",
              Cell(get(kBoundaryFloorNames[kUnderTest]), "%.1f").c_str());
  std::printf("pair: fldcw 0x%04X then fldcw 0x%04X, alone in the loop: %s ns\n", kMaskedCw, kUnmaskedCw,
              Cell(pair, "%.1f").c_str());
  std::printf("beside a pair: each request under 0x%04X after fldcw 0x%04X then fldcw 0x%04X\n\ntargets:\n", kDefaultCw,
              kInvalidUnmaskedCw, kDefaultCw);
  for (const Target& t : targets) {
    bool met = t.atMost ? t.measured <= t.limit : t.measured >= t.limit;
    std::printf("  %-58s %8.2f  (%s %g)  %s\n", t.what.c_str(), t.measured, t.atMost ? "at most" : "at least", t.limit,
                met ? "met" : "NOT MET");
  }
}

// Each failure row beside its successful twin, both timed in this run.
void PrintFailureTable(const std::vector<FailureRow>& rows, const Collector& c) {
  std::printf("\nfailed requests beside their successful twins: doWork, ns per request\n\n");
  std::printf("| failing | its successful twin | control word | fail | twin | fail / twin |\n");
  std::printf("|---|---|--:|--:|--:|--:|\n");
  std::vector<Target> targets;
  for (const FailureRow& row : rows) {
    double fail = Ns(c, FailureName(row, true)), twin = Ns(c, FailureName(row, false));
    std::printf("| «%s» | «%s» | 0x%04X | %s | %s | %s |\n", row.failing.c_str(), row.twin.c_str(), row.cw,
                Cell(fail, "%.1f").c_str(), Cell(twin, "%.1f").c_str(), Cell(fail / twin, "%.2f×").c_str());
    char what[96];
    std::snprintf(what, sizeof what, "\"%s\" @0x%04X: fail / twin", row.failing.c_str(), row.cw);
    targets.push_back({what, fail / twin, row.numericFault ? 4.0 : 3.0, true});
  }
  std::printf("\ntargets:\n");
  for (const Target& t : targets)
    std::printf("  %-58s %8.2f  (at most %g)  %s\n", t.what.c_str(), t.measured, t.limit,
                t.measured <= t.limit ? "met" : "NOT MET");
}

// The doWork road of the library under test beside the baseline's, both
// timed in this run, with their ratio: above 1 is slower than the baseline.
void PrintBaselineTable(const std::vector<Expression>& set, const Collector& c, const std::string paths[kBuilds]) {
  std::printf("\nagainst the baseline: doWork of %s beside doWork of %s, ns per request\n\n", paths[kUnderTest].c_str(),
              paths[kBaseline].c_str());
  std::printf(
      "| expression | doWork | baseline | doWork / baseline | doWork @0x1332 | baseline @0x1332 "
      "| @0x1332 / baseline |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
  double slowest = 0;
  std::string slowestRow;
  auto ratio = [&](double now, double before, const std::string& row) {
    double r = now / before;
    if (r > slowest) {
      slowest = r;
      slowestRow = row;
    }
    return Cell(r, "%.3f×");
  };
  for (const Expression& x : set) {
    double work = Ns(c, BenchName(kDoWork, x)), base = Ns(c, BenchName(kBaseDoWork, x));
    double unmasked = Ns(c, BenchName(kDoWorkUnmasked, x)), baseUnmasked = Ns(c, BenchName(kBaseDoWorkUnmasked, x));
    std::string w = Cell(work, "%.1f"), b = Cell(base, "%.1f"), r = ratio(work, base, x.name);
    std::string wu = Cell(unmasked, "%.1f"), bu = Cell(baseUnmasked, "%.1f");
    std::string ru = ratio(unmasked, baseUnmasked, x.name + " @0x1332");
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", x.name.c_str(), w.c_str(), b.c_str(), r.c_str(), wu.c_str(),
                bu.c_str(), ru.c_str());
  }
  double floor = Ns(c, kBoundaryFloorNames[kUnderTest]), baseFloor = Ns(c, kBoundaryFloorNames[kBaseline]);
  std::printf("\nfloor: doWork at index 2: %s ns, baseline %s ns (%s)\n", Cell(floor, "%.1f").c_str(),
              Cell(baseFloor, "%.1f").c_str(), Cell(floor / baseFloor, "%.3f×").c_str());
  std::printf("largest ratio of a row: %s (%s)\n", Cell(slowest, "%.3f×").c_str(), slowestRow.c_str());
}

void Register(const std::vector<Expression>& set, const std::vector<FailureRow>& failures, bool withBaseline) {
  auto add = [](const std::string& name, auto&& fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Repetitions(kRepetitions)
        ->MinTime(kMinTime)
        ->Unit(benchmark::kNanosecond);
  };
  const host::Library& lib = builds[kUnderTest];
  const host::Library& base = builds[kBaseline];
  for (const Expression& x : set) {
    add(BenchName(kDoWork, x), [&](benchmark::State& s) { TimeDoWork(s, lib, x, kDefaultCw); });
    add(BenchName(kCalculate, x), [&x](benchmark::State& s) {
      SetHostControlWord(kDefaultCw);
      TimeCalculate(s, x.text, kRequestValue);
    });
    if (!std::isnan(MuparserRowValue(x))) {
      add(BenchName(kMuparserParse, x), [&x](benchmark::State& s) { TimeMuparserParse(s, x); });
      add(BenchName(kMuparserEval, x), [&x](benchmark::State& s) { TimeMuparserEval(s, x); });
    }
    if (!std::isnan(ExprtkRowValue(x))) {
      add(BenchName(kExprtkParse, x), [&x](benchmark::State& s) { TimeExprtkParse(s, x.exprtk, kRequestValue); });
      add(BenchName(kExprtkEval, x), [&x](benchmark::State& s) { TimeExprtkEval(s, x.exprtk, kRequestValue); });
    }
    add(BenchName(kScan, x), [&x](benchmark::State& s) { TimeScan(s, x); });
    add(BenchName(kDoWorkUnmasked, x), [&](benchmark::State& s) { TimeDoWork(s, lib, x, kUnmaskedCw); });
    add(BenchName(kDoWorkBesidePair, x), [&](benchmark::State& s) { TimeDoWork(s, lib, x, kDefaultCw, true); });
    if (!withBaseline) continue;
    add(BenchName(kBaseDoWork, x), [&](benchmark::State& s) { TimeDoWork(s, base, x, kDefaultCw); });
    add(BenchName(kBaseDoWorkUnmasked, x), [&](benchmark::State& s) { TimeDoWork(s, base, x, kUnmaskedCw); });
  }
  for (const FailureRow& row : failures)
    for (bool failing : {true, false})
      add(FailureName(row, failing),
          [&row, &lib, failing](benchmark::State& s) { TimeFailureRow(s, lib, row, failing); });
  add(kBoundaryFloorNames[kUnderTest], [&](benchmark::State& s) { TimeBoundaryFloor(s, lib); });
  if (withBaseline) add(kBoundaryFloorNames[kBaseline], [&](benchmark::State& s) { TimeBoundaryFloor(s, base); });
  add(kPairName, TimeMaskPair);
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  using namespace zemath::bench;
  namespace host = zemath::host;
  // Our own options out of the way; defaults first, so that the command line
  // can override them.
  std::string paths[kBuilds] = {host::ExecutableDirectory() + host::kLibraryFileName, ""};
  std::vector<char*> args = {argv[0]};
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.rfind(kLibraryOption, 0) == 0)
      paths[kUnderTest] = arg.substr(std::strlen(kLibraryOption));
    else if (arg.rfind(kBaselineOption, 0) == 0)
      paths[kBaseline] = arg.substr(std::strlen(kBaselineOption));
    else
      args.push_back(argv[i]);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  bool withBaseline = !paths[kBaseline].empty();
  for (int b = 0; b < (withBaseline ? 2 : 1); ++b) {
    // A baseline may predate the error details, which are not measured.
    builds[b] = host::LoadLibraryFile(paths[b], host::Exports::WithoutErrorDetails);
    if (!builds[b].error.empty()) {
      std::fprintf(stderr, "zemath_bench: %s\n", builds[b].error.c_str());
      return 2;
    }
    builds[b].DllInit(OnEvent, nullptr, 0);
  }
  SetHostControlWord(kDefaultCw);
  static const std::vector<Expression> set = ExpressionSet();
  static const std::vector<FailureRow> failures = FailureSet();
  if (!CheckRows(set, withBaseline)) return 1;
  Register(set, failures, withBaseline);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  PrintTable(set, collector);
  PrintFailureTable(failures, collector);
  if (withBaseline) PrintBaselineTable(set, collector, paths);
  return collector.failed ? 1 : 0;
}
