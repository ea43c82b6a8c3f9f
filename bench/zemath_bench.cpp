// The benchmark: every expression of the set timed through the library's
// plain interface (doWork, as a host pays it) and through the element's
// Calculate alone, against the peer parser (parse and evaluate on every call,
// and evaluation of a prepared expression) and against two floors (a class
// table scan of the same text, and a doWork that reaches no element). Prints
// one table of ns per request and the ratios, all from the same run.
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
#include <vector>

#include "bench/element_road.h"
#include "bench/expression_set.h"
#include "zemath.h"

namespace zemath::bench {
namespace {

// ---- The host's side -------------------------------------------------------

constexpr uint16_t kDefaultCw = 0x037F;  // all exceptions masked, 64-bit precision
constexpr uint16_t kUnmaskedCw = 0x1332;  // invalid, zero-divide and overflow unmasked
// Repetitions of every benchmark, run in a random order among all of them
// (random interleaving), so that a slow spell of the machine spreads over all
// rows instead of falling on a few. Each row reports its fastest repetition:
// other work on the machine only ever adds time, so the minimum is the
// figure that varies least from run to run.
constexpr int kRepetitions = 15;
constexpr double kMinTime = 0.05;  // seconds per repetition

void LoadControlWord(uint16_t cw) {
  asm volatile("fnclex");  // a flag left over would trap at once under 0x1332
  asm volatile("fldcw %0" : : "m"(cw));
}

// What the host's event procedure received.
struct Received {
  double result = 0;
  uint32_t results = 0;
  uint32_t errors = 0;
} received;

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uint32_t) {
  if (index == 0 && data->Kind == dkReal) {
    std::memcpy(&received.result, data->ValuePtr, sizeof received.result);
    ++received.results;
  } else {
    ++received.errors;
  }
}

void SetText(const std::string& text) {
  TDllData flat = {dkString, {0}, const_cast<char*>(text.c_str())};
  doWork(&flat, 1);
}

// ---- The rows --------------------------------------------------------------

enum Way { kDoWork, kDoWorkUnmasked, kCalculate, kPeerParse, kPeerEval, kScan, kWays };
const char* const kWayNames[kWays] = {"doWork", "doWork@0x1332", "Calculate",
                                      "muparser_parse_eval", "muparser_eval", "scan"};

std::string BenchName(Way way, const Expression& x) { return std::string(kWayNames[way]) + "/" + x.name; }
const char* const kBoundaryFloorName = "doWork_index2";

// The request of every timed doWork: a real, as kRequestValue.
double requestValue = kRequestValue;
TDllData RealRequest() { return {dkReal, {0}, &requestValue}; }

void TimeDoWork(benchmark::State& state, const Expression& x, uint16_t cw) {
  SetText(x.text);
  TDllData flat = RealRequest();
  received = Received();
  LoadControlWord(cw);
  for (auto _ : state) {
    doWork(&flat, 0);
    benchmark::DoNotOptimize(received.result);
  }
  LoadControlWord(kDefaultCw);
  if (received.errors != 0 || received.results != state.iterations()) state.SkipWithError("a request failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.text.size()));
}

// The cost of the boundary itself: method point 2 names no element.
void TimeBoundaryFloor(benchmark::State& state) {
  TDllData flat = RealRequest();
  received = Received();
  for (auto _ : state) doWork(&flat, 2);
  if (received.results + received.errors != 0) state.SkipWithError("index 2 reached an element");
}

// The peer with its variables: a = the request value, b = 0.
struct Peer {
  mu::Parser parser;
  double a = kRequestValue;
  double b = 0;
  Peer() {
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
  }
};

// False for a text the peer refuses (it has a length limit).
bool PeerParses(const Expression& x) {
  try {
    Peer peer;
    peer.parser.SetExpr(x.peer);
    peer.parser.Eval();
    return true;
  } catch (const mu::Parser::exception_type&) {
    return false;
  }
}

// Parse and evaluate on every call: the work one request costs the library.
void TimePeerParse(benchmark::State& state, const Expression& x) {
  Peer peer;
  for (auto _ : state) {
    peer.parser.SetExpr(x.peer);
    double r = peer.parser.Eval();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * x.peer.size()));
}

// Evaluation of a prepared expression: what a compiled form buys.
void TimePeerEval(benchmark::State& state, const Expression& x) {
  Peer peer;
  peer.parser.SetExpr(x.peer);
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

// Before anything is timed: each row evaluates without an error on both roads
// of the library, to the same bits on both, and close to the peer's value
// (the formulas round differently, so not to the same bits).
bool CheckRows(const std::vector<Expression>& set) {
  bool ok = true;
  LoadControlWord(kDefaultCw);
  for (const Expression& x : set) {
    SetText(x.text);
    TDllData flat = RealRequest();
    received = Received();
    doWork(&flat, 0);
    ElementOutcome element = CalculateOnce(x.text, kRequestValue);
    bool same = received.results == 1 && received.errors == 0 && element.results == 1 &&
                element.errors == 0 && std::memcmp(&received.result, &element.result, sizeof(double)) == 0;
    double peerValue = NAN;
    if (PeerParses(x)) {
      Peer peer;
      peer.parser.SetExpr(x.peer);
      peerValue = peer.parser.Eval();
      same = same && std::fabs(peerValue - received.result) <= 1e-9 * std::max(1.0, std::fabs(peerValue));
    }
    if (!same) {
      std::fprintf(stderr, "row \"%s\": doWork %.17g (%u results, %u errors), Calculate %.17g, peer %.17g\n",
                   x.name.c_str(), received.result, received.results, received.errors, element.result,
                   peerValue);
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

void PrintTable(const std::vector<Expression>& set, const Collector& c) {
  auto get = [&](const std::string& name) {
    auto it = c.ns.find(name);
    return it == c.ns.end() ? NAN : it->second;
  };
  std::printf("zemath benchmark: ns per request (fastest of %d repetitions), x87 control word 0x%04X\n",
              kRepetitions, kDefaultCw);
  std::printf("machine: %s, %d CPUs\n\n", CpuModel().c_str(), benchmark::CPUInfo::Get().num_cpus);
  std::printf("| expression | bytes | doWork | Calculate | muparser parse+eval | muparser eval | scan "
              "| parse+eval / doWork | doWork / eval | doWork / scan | doWork / Calculate | doWork @0x1332 |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  std::vector<Target> targets;
  for (size_t i = 0; i < set.size(); ++i) {
    const Expression& x = set[i];
    double work = get(BenchName(kDoWork, x));
    double calc = get(BenchName(kCalculate, x));
    double parse = get(BenchName(kPeerParse, x));
    double eval = get(BenchName(kPeerEval, x));
    double scan = get(BenchName(kScan, x));
    double unmasked = get(BenchName(kDoWorkUnmasked, x));
    std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", x.name.c_str(), x.text.size(),
                Cell(work, "%.1f").c_str(), Cell(calc, "%.1f").c_str(), Cell(parse, "%.1f").c_str(),
                Cell(eval, "%.1f").c_str(), Cell(scan, "%.1f").c_str(), Cell(parse / work, "%.1f×").c_str(),
                Cell(work / eval, "%.2f×").c_str(), Cell(work / scan, "%.2f×").c_str(),
                Cell(work / calc, "%.2f×").c_str(), Cell(unmasked, "%.1f").c_str());
    if (!std::isnan(parse)) targets.push_back({"\"" + x.name + "\": muparser parse+eval / doWork", parse / work, 30, false});
    if (i <= 1) targets.push_back({"\"" + x.name + "\": doWork / muparser eval", work / eval, 3, true});
    if (i == 2 || i == 4) targets.push_back({"\"" + x.name + "\": doWork / muparser eval", work / eval, 1, true});
    if (i == 6) targets.push_back({"\"" + x.name + "\": doWork / scan", work / scan, 10, true});
    if (i == 0) targets.push_back({"\"" + x.name + "\": doWork / Calculate", work / calc, 1.5, true});
  }
  std::printf("\nfloor: doWork at index 2 (reaches no element): %s ns\n\ntargets:\n",
              Cell(get(kBoundaryFloorName), "%.1f").c_str());
  for (const Target& t : targets) {
    bool met = t.atMost ? t.measured <= t.limit : t.measured >= t.limit;
    std::printf("  %-58s %8.2f  (%s %g)  %s\n", t.what.c_str(), t.measured, t.atMost ? "at most" : "at least",
                t.limit, met ? "met" : "NOT MET");
  }
}

void Register(const std::vector<Expression>& set) {
  auto add = [](const std::string& name, auto&& fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Repetitions(kRepetitions)
        ->MinTime(kMinTime)
        ->Unit(benchmark::kNanosecond);
  };
  for (const Expression& x : set) {
    add(BenchName(kDoWork, x), [&x](benchmark::State& s) { TimeDoWork(s, x, kDefaultCw); });
    add(BenchName(kCalculate, x), [&x](benchmark::State& s) {
      LoadControlWord(kDefaultCw);
      TimeCalculate(s, x.text, kRequestValue);
    });
    if (PeerParses(x)) add(BenchName(kPeerParse, x), [&x](benchmark::State& s) { TimePeerParse(s, x); });
    if (PeerParses(x)) add(BenchName(kPeerEval, x), [&x](benchmark::State& s) { TimePeerEval(s, x); });
    add(BenchName(kScan, x), [&x](benchmark::State& s) { TimeScan(s, x); });
    add(BenchName(kDoWorkUnmasked, x), [&x](benchmark::State& s) { TimeDoWork(s, x, kUnmaskedCw); });
  }
  add(kBoundaryFloorName, [](benchmark::State& s) { TimeBoundaryFloor(s); });
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  using namespace zemath::bench;
  // Defaults first, so that the command line can override them.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 64;
  LoadControlWord(kDefaultCw);
  DllInit(OnEvent, nullptr, 0);
  static const std::vector<Expression> set = ExpressionSet();
  if (!CheckRows(set)) return 1;
  Register(set);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  PrintTable(set, collector);
  return collector.failed ? 1 : 0;
}
