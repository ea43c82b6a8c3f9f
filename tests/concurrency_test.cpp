// Many hosts at once: eight threads, each with its own environment-interface
// project and its own x87 control word, and a ninth driving the plain
// interface's one project, all running the mixed sequence at the same time.
// Every thread must hand back, repetition after repetition, exactly the bytes
// the same sequence gives when run alone on one thread under the same word in
// this process (the error details of its own project among them), and leave
// its control word and exception flags as that run leaves them.
//
//   concurrency_test [--requests=N] [--masked-only] [gtest options]
//
// --requests: requests over all nine threads (default one million).
// --masked-only: for valgrind's race detectors, which model neither the x87
// control word nor its flags (every word reads back as 0x037F and no flag is
// ever set). The control word and flag checks are skipped and the words
// differ in nothing, so under a detector the run covers only the all-masked
// road; the unmasked roads keep no state of their own across threads. The
// single-thread reference is computed under the same tool, in the same
// process, as always.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/fpu.h"
#include "host_library.h"
#include "mixed_sequence.h"
#include "start_gate.h"
#include "zemath.h"

namespace {

using zemath::host::HostControlWord;
using zemath::host::HostStatusWord;
using zemath::host::SetHostControlWord;
using zemath::test::EnvSequenceHost;
using zemath::test::kRequestsPerSequence;
using zemath::test::kThreadWords;
using zemath::test::Lib;
using zemath::test::PlainSequenceHost;
using zemath::test::StartGate;

long long requestsInAll = 1000000;
bool maskedOnly = false;

// The environment threads run under kThreadWords, one each; the plain thread
// under the word a Pascal host starts with.
constexpr uint16_t kPlainWord = 0x1332;
constexpr int kThreads = 9;

// What one repetition of the sequence leaves: the bytes handed back, the
// control word and the exception flags (with the stack-fault and summary
// bits).
struct Outcome {
  std::string output;
  uint16_t cw = 0;
  uint16_t flags = 0;
};

template <class Host>
Outcome RunOnce(Host& host) {
  host.RunSequence();
  return {host.out, HostControlWord(), static_cast<uint16_t>(HostStatusWord() & 0xFF)};
}

// The sequence alone on this thread under cw, on a project of its own: twice,
// and the second repetition must equal the first, since every thread compares
// all its repetitions with it.
template <class Host>
Outcome Reference(uint16_t cw) {
  zemath::host::HostControlWordScope scope(cw);
  Host host(Lib());
  Outcome first = RunOnce(host);
  Outcome second = RunOnce(host);
  EXPECT_EQ(first.output, second.output) << std::hex << "word 0x" << cw;
  EXPECT_EQ(first.flags, second.flags) << std::hex << "word 0x" << cw;
  return first;
}

// One thread's run, filled by the thread and read after it has been joined.
struct ThreadRun {
  uint16_t cw = 0;
  Outcome expected;
  long long repetitions = 0;
  long long mismatches = 0;
  std::string firstMismatch;  // what differed first, for the failure message
};

// A thread's body: make the host's project, load the word once, then run the
// sequence again and again, each repetition compared with the reference.
template <class Host>
void Drive(StartGate& gate, ThreadRun& run) {
  gate.Wait();
  Host host(Lib());
  SetHostControlWord(run.cw);
  for (long long i = 0; i < run.repetitions; ++i) {
    Outcome got = RunOnce(host);
    std::string what;
    if (got.output != run.expected.output) what += " output";
    if (!maskedOnly && got.cw != run.expected.cw) what += " control word";
    if (!maskedOnly && got.flags != run.expected.flags) what += " flags";
    if (what.empty()) continue;
    if (run.mismatches++ == 0) run.firstMismatch = "repetition " + std::to_string(i) + ":" + what;
  }
}

class Concurrency : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Lib().error, ""); }
};

// The sequence really takes each word down a road of its own: the eight
// words give eight different outputs (precision, rounding and the unmasked
// faults all show), and the plain interface gives the bytes of the
// environment interface under the same word.
TEST_F(Concurrency, TheWordsGiveTheSequenceDifferentResults) {
  if (maskedOnly) GTEST_SKIP() << "under a race detector every word is the all-masked one";
  std::set<std::string> outputs;
  for (uint16_t cw : kThreadWords) outputs.insert(Reference<EnvSequenceHost>(cw).output);
  EXPECT_EQ(outputs.size(), std::size(kThreadWords));
  EXPECT_EQ(Reference<PlainSequenceHost>(kPlainWord).output, Reference<EnvSequenceHost>(kPlainWord).output);
}

TEST_F(Concurrency, EveryThreadGivesWhatItsWordGivesAlone) {
  std::vector<ThreadRun> runs(kThreads);
  long long repetitions = (requestsInAll + kThreads * kRequestsPerSequence - 1) / (kThreads * kRequestsPerSequence);
  for (int t = 0; t < kThreads; ++t) {
    bool plain = t == kThreads - 1;
    runs[t].cw = plain ? kPlainWord : kThreadWords[t];
    runs[t].expected = plain ? Reference<PlainSequenceHost>(runs[t].cw) : Reference<EnvSequenceHost>(runs[t].cw);
    runs[t].repetitions = repetitions;
  }
  if (!maskedOnly) {
    // The reference runs themselves leave the word as loaded, with no
    // unmasked exception pending.
    for (const ThreadRun& run : runs) {
      EXPECT_EQ(run.expected.cw, run.cw | 0x40) << std::hex << run.cw;
      EXPECT_EQ(run.expected.flags & ~run.expected.cw & 0x3F, 0) << std::hex << run.cw;
    }
  }

  StartGate gate;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    bool plain = t == kThreads - 1;
    threads.emplace_back(plain ? Drive<PlainSequenceHost> : Drive<EnvSequenceHost>, std::ref(gate), std::ref(runs[t]));
  }
  gate.Open();
  for (std::thread& t : threads) t.join();

  for (const ThreadRun& run : runs) {
    EXPECT_EQ(run.mismatches, 0) << "thread under 0x" << std::hex << run.cw << std::dec << ": " << run.mismatches
                                 << " of " << run.repetitions << " repetitions differ, first " << run.firstMismatch;
  }
  std::printf("%d threads, %lld repetitions of %d requests each: %lld requests\n", kThreads, repetitions,
              kRequestsPerSequence, kThreads * repetitions * kRequestsPerSequence);
}

}  // namespace

// Our own options first; the rest go to GoogleTest.
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--requests=", 11) == 0) {
      requestsInAll = std::atoll(argv[i] + 11);
    } else if (std::strcmp(argv[i], "--masked-only") == 0) {
      maskedOnly = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
