// Many hosts at once, timed: environment-interface projects on parallel
// threads, each running the concurrency test's mixed sequence of results and
// failures (tests/mixed_sequence.h), every repetition checked against the
// same sequence run alone on this thread.
//
//   zemath_threads [--library=PATH] [--seconds=S] [--rounds=R]
//       Scaling: requests per second with 1, 2, 4 and 8 threads, each thread
//       going through the eight control words one repetition at a time, so
//       that every thread count does the same mix. Each count is run for S
//       seconds (default 1) in each of R rounds (default 5), the counts
//       interleaved round by round, and the fastest round is shown. Then the
//       same for a sequence of results only and one of failures only.
//   zemath_threads [--library=PATH] --soak=MINUTES
//       The soak: eight threads, each under one of the eight words, for the
//       given time. Resident memory and the heap in use are sampled once a
//       minute; after the first minute neither may grow by more than 1 %.
//       Prints requests per second per thread.
//
// Exits with 1 when any repetition gives other bytes than its reference, or
// the soak's memory grows.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/fpu.h"
#include "host/library.h"
#include "tests/mixed_sequence.h"
#include "tests/start_gate.h"

namespace zemath::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test::EnvSequenceHost;
using test::Sequence;
using test::StartGate;

constexpr auto& kWords = test::kThreadWords;
constexpr int kWordCount = std::size(kWords);

// Results only, under every one of the words: the mixed sequence's results
// without its failures, its GetVar and its resource requests.
constexpr test::Step kResultsOnly[] = {
    test::SetText("1e-5 + %1 / 3"),
    test::CalcReal(0.1),
    test::Calc(7),
    test::CalcText("2.5"),
    test::SetText("%0 * 1.1 + %1 / 7"),
    test::Calc(3),
    test::CalcReal(-2.25),
    test::Calc(),
    test::SetText("sqrt(%1) + exp(%1) - ln(%1)"),
    test::CalcReal(2.0),
    test::SetText("round(%1, 0.1) + sin(%0) / 3"),
    test::CalcReal(2.345),
    test::CalcText("-1.05"),
    test::SetText("max(%0, 1e-5 * %1, %2) mod 3 + 2^%1"),
    test::CalcReal(0.5),
};

// Failures only, under every one of the words: syntax errors and missing
// data.
constexpr test::Step kFailuresOnly[] = {
    test::SetText("1+"),      test::Calc(1), test::SetText("%1(2)"),   test::Calc(3),
    test::SetText("%3 * 2"),  test::Calc(2), test::SetText("(1 + %1"), test::CalcReal(2.5),
    test::SetText("foo(%1)"), test::Calc(1), test::SetText("%1[1]"),   test::CalcReal(0.5),
};

host::Library library;

// The bytes each word gives the sequence alone on this thread, and its
// failures per repetition.
struct Reference {
  std::string output[kWordCount];
  long long failures[kWordCount];
};

Reference MakeReference(Sequence sequence) {
  Reference r;
  for (int w = 0; w < kWordCount; ++w) {
    host::HostControlWordScope scope(kWords[w]);
    EnvSequenceHost host(library, sequence);
    host.RunSequence();
    r.output[w] = host.out;
    r.failures[w] = host.failures;
  }
  return r;
}

// One thread's count, read by the main thread while it runs.
struct alignas(64) Worker {
  std::atomic<long long> repetitions{0};
  std::atomic<long long> mismatches{0};
};

// A thread's body: its own project, then the sequence until stop. The word
// is kWords[word], or the next of the eight at each repetition if cycle.
void Work(Sequence sequence, const Reference& ref, int word, bool cycle, StartGate& gate, const std::atomic<bool>& stop,
          Worker& worker) {
  gate.Wait();
  EnvSequenceHost host(library, sequence);
  while (!stop.load(std::memory_order_relaxed)) {
    if (cycle) word = (word + 1) % kWordCount;
    host::SetHostControlWord(kWords[word]);
    host.RunSequence();
    if (host.out != ref.output[word]) worker.mismatches.fetch_add(1, std::memory_order_relaxed);
    worker.repetitions.fetch_add(1, std::memory_order_relaxed);
  }
}

// Threads running the sequence together, started at one gate.
class Crew {
 public:
  Crew(Sequence sequence, const Reference& ref, int threads, bool cycle) : workers_(threads) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back(Work, sequence, std::cref(ref), t % kWordCount, cycle, std::ref(gate_), std::cref(stop_),
                            std::ref(workers_[t]));
    gate_.Open();
    start_ = Clock::now();
  }
  Clock::time_point Start() const { return start_; }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  long long Repetitions(int t) const { return workers_[t].repetitions.load(std::memory_order_relaxed); }
  // Stops and joins the threads; returns the mismatches in all.
  long long Stop() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads_) t.join();
    long long m = 0;
    for (const Worker& w : workers_) m += w.mismatches.load();
    return m;
  }

 private:
  StartGate gate_;
  std::atomic<bool> stop_{false};
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;
  Clock::time_point start_;
};

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

long long mismatchesInAll = 0;

// Requests per second of the fastest round for each thread count.
void Scaling(const char* name, Sequence sequence, double seconds, int rounds) {
  Reference ref = MakeReference(sequence);
  long long failures = 0;
  for (long long f : ref.failures) failures += f;
  std::printf("\n%s: %zu requests a repetition, %lld failed evaluations in 8 repetitions (one per word)\n", name,
              sequence.size(), failures);
  std::fflush(stdout);
  const int counts[] = {1, 2, 4, 8};
  double best[std::size(counts)] = {};
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < std::size(counts); ++i) {
      Crew crew(sequence, ref, counts[i], true);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      double elapsed = crew.Seconds();
      long long repetitions = 0;
      for (int t = 0; t < counts[i]; ++t) repetitions += crew.Repetitions(t);
      mismatchesInAll += crew.Stop();
      best[i] = std::max(best[i], repetitions * static_cast<double>(sequence.size()) / elapsed);
    }
  }
  std::printf("| threads | requests/s | per thread | vs 1 thread |\n|--:|--:|--:|--:|\n");
  for (size_t i = 0; i < std::size(counts); ++i)
    std::printf("| %d | %.0f | %.0f | %.2fx |\n", counts[i], best[i], best[i] / counts[i], best[i] / best[0]);
}

// Resident memory in KiB, from /proc/self/status: anonymous (heap, stacks,
// data) and file-backed (the code and read-only data of the program and its
// libraries, mapped in as they are first touched).
struct Resident {
  long long anon = 0;
  long long file = 0;
};

Resident ResidentKiB() {
  std::ifstream f("/proc/self/status");
  Resident r;
  std::string key;
  long long kib;
  while (f >> key) {
    if (key == "RssAnon:" && f >> kib) r.anon = kib;
    if (key == "RssFile:" && f >> kib) r.file = kib;
  }
  return r;
}

long long HeapInUseKiB() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd) / 1024;
}

struct Sample {
  Resident resident;
  long long heap;
};

// Samples the memory and prints it as one row, with each thread's requests
// per second over the minute.
Sample PrintRow(int minute, const std::vector<double>& rates) {
  Sample s{ResidentKiB(), HeapInUseKiB()};
  std::printf("| %d | %lld | %lld | %lld |", minute, s.resident.anon, s.resident.file, s.heap);
  for (double r : rates) std::printf(" %.0f |", r);
  std::printf("\n");
  std::fflush(stdout);
  return s;
}

// Returns false when memory grew by more than 1 % after the first minute.
bool Soak(int minutes) {
  Reference ref = MakeReference(test::kMixedSequence);
  std::printf("soak: 8 threads, one word each, %d minute(s); nproc %ld, load average %s\n", minutes,
              sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());
  std::printf("| minute | resident KiB: anonymous | file-backed | heap in use KiB |");
  for (uint16_t w : kWords) std::printf(" 0x%04X req/s |", w);
  std::printf("\n|--:|--:|--:|--:|");
  for (int w = 0; w < kWordCount; ++w) std::printf("--:|");
  std::printf("\n");
  // Minute 0, before the threads start: the sampling and printing code is
  // then mapped in already, and adds no file-backed pages to a later sample.
  std::vector<double> rates(kWordCount, 0.0);
  PrintRow(0, rates);
  Crew crew(test::kMixedSequence, ref, kWordCount, false);
  std::vector<long long> before(kWordCount, 0);
  Sample first{};
  bool steady = true;
  for (int m = 1; m <= minutes; ++m) {
    std::this_thread::sleep_until(crew.Start() + std::chrono::minutes(m));
    for (int t = 0; t < kWordCount; ++t) {
      long long now = crew.Repetitions(t);
      rates[t] = (now - before[t]) * static_cast<double>(test::kRequestsPerSequence) / 60;
      before[t] = now;
    }
    Sample s = PrintRow(m, rates);
    if (m == 1) {
      first = s;
    } else if (s.resident.anon + s.resident.file > (first.resident.anon + first.resident.file) * 1.01 ||
               s.heap > first.heap * 1.01) {
      steady = false;
    }
  }
  double seconds = crew.Seconds();
  long long total = 0;
  for (int t = 0; t < kWordCount; ++t) total += crew.Repetitions(t);
  mismatchesInAll += crew.Stop();
  std::printf("whole run: %.0f requests/s per thread on average, %lld requests; load average %s\n",
              total * static_cast<double>(test::kRequestsPerSequence) / seconds / kWordCount,
              total * test::kRequestsPerSequence, LoadAverage().c_str());
  if (!steady) std::printf("FAIL: resident memory or heap grew by more than 1 %% after the first minute\n");
  return steady;
}

}  // namespace
}  // namespace zemath::bench

int main(int argc, char** argv) {
  using namespace zemath::bench;
  std::string path = zemath::host::DefaultLibraryPath();
  double seconds = 1;
  int rounds = 5;
  int soak = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--library=", 0) == 0) {
      path = a.substr(10);
    } else if (a.rfind("--seconds=", 0) == 0) {
      seconds = std::atof(a.c_str() + 10);
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::atoi(a.c_str() + 9);
    } else if (a.rfind("--soak=", 0) == 0) {
      soak = std::atoi(a.c_str() + 7);
    } else {
      std::fprintf(stderr, "usage: %s [--library=PATH] [--seconds=S] [--rounds=R] | [--soak=MINUTES]\n", argv[0]);
      return 64;
    }
  }
  library = zemath::host::LoadLibraryFile(path);
  if (!library.error.empty()) {
    std::fprintf(stderr, "%s\n", library.error.c_str());
    return 2;
  }
  bool ok = true;
  if (soak > 0) {
    ok = Soak(soak);
  } else {
    std::printf("nproc %ld; load average before the run %s\n", sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());
    Scaling("mixed sequence", zemath::test::kMixedSequence, seconds, rounds);
    Scaling("results only", kResultsOnly, seconds, rounds);
    Scaling("failures only", kFailuresOnly, seconds, rounds);
    std::printf("\nload average after the run %s\n", LoadAverage().c_str());
  }
  if (mismatchesInAll) std::printf("FAIL: %lld repetitions gave other bytes than their reference\n", mismatchesInAll);
  return ok && mismatchesInAll == 0 ? 0 : 1;
}
