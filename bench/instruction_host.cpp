// The instruction counter's host, run under callgrind by scripts/instructions.sh:
// loads one or two library files through the host kit and, for every row,
// sets the row's text once, sends one request, then counts 1 and 1,001
// requests (doWork at method point 0 with a dkReal 1.75, under 0x037F), each
// count a callgrind dump of its own named "row R build B requests N". Prints
// one line per row on stdout, tab-separated: R, label, bytes, terms (of a
// long sum of literals, else 0), each build's outcome.
//
//   zemath_instructions LIBRARY [BASELINE]
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/expression_set.h"
#include "host/fpu.h"
#include "host/library.h"
#include "host/user_value.h"

namespace zemath::bench {
namespace {

struct Row {
  std::string label;
  std::string text;
};

// The benchmark's rows and failure rows (each text once, failing and twin
// alike), then the counter's own.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto add = [&rows](const std::string& label, const std::string& text) {
    for (const Row& row : rows)
      if (row.text == text) return;
    rows.push_back({label, text});
  };
  for (const Expression& x : ExpressionSet()) add(x.name, x.text);
  for (const FailureRow& f : FailureSet()) {
    add("«" + f.failing + "»", f.failing);
    add("«" + f.twin + "»", f.twin);
  }
  for (const auto& [label, text] : CounterRows()) add(label, text);
  return rows;
}

// What the requests of one count fired at the host's event procedure, whose
// user value is this record's address.
struct Events {
  uint32_t results = 0;
  uint32_t errors = 0;
  int32_t kind = -1;  // the last error kind
};

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t userValue) {
  Events& events = *host::FromUserValue<Events>(userValue);
  if (index == 0 && data->Kind == dkReal) {
    ++events.results;
  } else {
    ++events.errors;
    if (index == 1 && data->Kind == dkInteger) events.kind = *static_cast<const int32_t*>(data->ValuePtr);
  }
}

// Counts n requests of the text set before: callgrind's counters are zeroed
// just before the first and dumped under `name` just after the last. Returns
// the outcome all n requests had ("result", "error K"), empty if they differ.
std::string Count(const host::Library& lib, Events& events, uint32_t n, const std::string& name) {
  double value = kRequestValue;
  const TDllData request = {dkReal, {0}, &value};
  events = Events();
  CALLGRIND_ZERO_STATS;
  for (uint32_t i = 0; i < n; ++i) lib.doWork(&request, 0);
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  if (events.results == n) return "result";
  if (events.errors == n && events.kind >= 0) return "error " + std::to_string(events.kind);
  return "";
}

int Run(const std::vector<std::string>& paths) {
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "zemath_instructions: run it under callgrind (scripts/instructions.sh does)\n");
    return 64;
  }
  Events events;
  std::vector<host::Library> builds;
  for (const std::string& path : paths) {
    // A baseline may predate the error details, which are not measured.
    builds.push_back(host::LoadLibraryFile(path, host::Exports::WithoutErrorDetails));
    if (!builds.back().error.empty()) {
      std::fprintf(stderr, "zemath_instructions: %s\n", builds.back().error.c_str());
      return 2;
    }
    builds.back().DllInit(OnEvent, nullptr, host::UserValueOf(&events));
  }
  // The same file twice is one loaded object, with a single project.
  if (builds.size() == 2 && builds[0].doWork == builds[1].doWork) {
    std::fprintf(stderr, "zemath_instructions: the baseline is the same file; count a copy of it\n");
    return 64;
  }
  host::SetHostControlWord(0x037F);
  const std::vector<Row> rows = Rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    size_t terms = LiteralTerms(row.text);
    std::printf("%zu\t%s\t%zu\t%zu", r, row.label.c_str(), row.text.size(), terms >= kLongSum ? terms : 0);
    for (size_t b = 0; b < builds.size(); ++b) {
      TDllData text = {dkString, {0}, const_cast<char*>(row.text.c_str())};
      builds[b].doWork(&text, 1);
      // One request before the counts, so that both start from the state a
      // request of this row leaves, whatever the previous row left.
      std::string outcome = Count(builds[b], events, 1, "settle");
      for (uint32_t n : {1u, 1001u}) {
        std::string name =
            "row " + std::to_string(r) + " build " + std::to_string(b) + " requests " + std::to_string(n);
        if (outcome.empty() || Count(builds[b], events, n, name) != outcome) {
          std::fprintf(stderr, "zemath_instructions: the requests of %s through %s ended differently\n",
                       row.label.c_str(), paths[b].c_str());
          return 1;
        }
      }
      std::printf("\t%s", outcome.c_str());
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zemath_instructions LIBRARY [BASELINE]   (under callgrind)\n");
    return 64;
  }
  return zemath::bench::Run(std::vector<std::string>(argv + 1, argv + argc));
}
