// An initialisation that runs out of memory changes nothing. Each allocation
// of _ze_DllInit and of DllInit is made to fail in turn, from the first to
// the last (allocation_hooks.h): the call then ends with exhausted memory,
// the host's handle and its earlier record are as they were, the library
// holds no block more than before, the host's control and status words are
// as they were, and the earlier project keeps working with its own procedure
// and user value; the call after the last failing one, with memory, makes a
// working project. _ze_PointsInfo and _ze_Icon allocate nothing, so a
// failing allocation cannot reach them: they answer as with memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "allocation_hooks.h"
#include "first_request.h"
#include "host/fpu.h"
#include "host/user_value.h"
#include "host_library.h"
#include "zemath.h"

namespace {

using zemath::host::UserValueOf;
using zemath::test::AllocationWindow;
using zemath::test::EnvEvent;
using zemath::test::ExportFailure;
using zemath::test::Lib;
using zemath::test::PlainEvent;
using zemath::test::Received;

void PlainEvaluate() { zemath::test::PlainEvaluate(Lib()); }
void EnvEvaluate(THostRecord* record) { zemath::test::EnvEvaluate(Lib(), record); }

// The host's words under which the failing calls run: a Pascal host's
// control word, which unmasks, with masked flags (underflow, precision) up.
struct HostWords {
  uint16_t control, status;
  static HostWords Now() { return {zemath::host::HostControlWord(), zemath::host::HostStatusWord()}; }
  bool operator==(const HostWords&) const = default;
};
constexpr uint16_t kHostWord = 0x1332;
constexpr uint16_t kFlags = 0x3F;  // the exception flags of the status word

// Runs init under the host's words with its allocation number ordinal made to
// fail, and checks that the words come back as they were: the control word,
// and the flags the host had up. Gives the SEH-style outcome of the call (0:
// it returned) and the library's blocks it left behind.
template <class Init>
std::pair<uint32_t, long> InitFailingAt(long ordinal, Init init) {
  uint32_t failure;
  long live;
  HostWords words, after;
  {
    zemath::host::HostControlWordScope host(kHostWord);
    zemath::host::RaiseHostException(0x10);  // a masked flag, left up for the library
    words = HostWords::Now();
    AllocationWindow window(ordinal);
    failure = ExportFailure(init);
    live = window.Live();
    after = HostWords::Now();
  }
  EXPECT_EQ(after.control, words.control);
  EXPECT_EQ(after.status & kFlags, words.status & kFlags);
  return {failure, live};
}

class FailedInit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Lib().error, "");
    ASSERT_TRUE(zemath::test::HookLibraryAllocations(Lib()));
    // The C++ runtime inside the Windows library allocates at its first
    // exception what it keeps for the thread or for the library's life (the
    // thread's exception state, the unwinder's sorted tables): one failed
    // initialisation first, outside the checks.
    THostRecord* unused = nullptr;
    AllocationWindow window(1);
    ASSERT_EQ(ExportFailure([&] { Lib().zeDllInit(EnvEvent, nullptr, 0, &unused); }), ZEMATH_EXCEPTION_NO_MEMORY);
  }
};

TEST_F(FailedInit, EnvironmentInitChangesNothing) {
  Received earlier, later;
  THostRecord* first = nullptr;
  Lib().zeDllInit(EnvEvent, nullptr, UserValueOf(&earlier), &first);
  ASSERT_NE(first, nullptr);
  const THostRecord before = *first;

  long failed = 0;
  for (long ordinal = 1;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    THostRecord* handle = first;  // the host's variable, holding its earlier handle
    auto [failure, live] =
        InitFailingAt(ordinal, [&] { Lib().zeDllInit(EnvEvent, nullptr, UserValueOf(&later), &handle); });
    if (failure == 0) {
      // Every allocation had what it asked for: a new project.
      ASSERT_NE(handle, first);
      ASSERT_NE(handle, nullptr);
      EnvEvaluate(handle);
      EXPECT_EQ(later.results, 1);
      EXPECT_EQ(later.result, 9.0);
      break;
    }
    ++failed;
    EXPECT_EQ(failure, ZEMATH_EXCEPTION_NO_MEMORY);
    EXPECT_EQ(handle, first);
    EXPECT_EQ(std::memcmp(first, &before, sizeof before), 0);
    EXPECT_EQ(live, 0) << "blocks left behind";
    earlier = Received();
    EnvEvaluate(first);
    EXPECT_EQ(earlier.results, 1);
    EXPECT_EQ(earlier.result, 9.0);
    EXPECT_EQ(later.results + later.others, 0);
    if (HasFailure()) break;
  }
  EXPECT_GE(failed, 2);  // at least the record and the project
}

TEST_F(FailedInit, PlainInitChangesNothing) {
  Received earlier, later;
  Lib().DllInit(PlainEvent, nullptr, UserValueOf(&earlier));

  long failed = 0;
  for (long ordinal = 1;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    auto [failure, live] = InitFailingAt(ordinal, [&] { Lib().DllInit(PlainEvent, nullptr, UserValueOf(&later)); });
    earlier = later = Received();
    PlainEvaluate();
    if (failure == 0) {
      EXPECT_EQ(later.results, 1);
      EXPECT_EQ(later.result, 9.0);
      EXPECT_EQ(earlier.results + earlier.others, 0);
      break;
    }
    ++failed;
    EXPECT_EQ(failure, ZEMATH_EXCEPTION_NO_MEMORY);
    EXPECT_EQ(live, 0) << "blocks left behind";
    // The earlier project, with its own procedure and user value.
    EXPECT_EQ(earlier.results, 1);
    EXPECT_EQ(earlier.result, 9.0);
    EXPECT_EQ(later.results + later.others, 0);
    if (HasFailure()) break;
  }
  EXPECT_GE(failed, 1);
}

TEST_F(FailedInit, PointsInfoAndIconAllocateNothing) {
  const char* texts[4] = {};
  void* icon = nullptr;
  Lib().zePointsInfo(&texts[0], &texts[1], &texts[2], &texts[3]);
  Lib().zeIcon(&icon);
  ASSERT_NE(texts[1], nullptr);
  ASSERT_NE(icon, nullptr);

  const char* again[4] = {};
  void* iconAgain = nullptr;
  long made;
  {
    AllocationWindow window(1);
    Lib().zePointsInfo(&again[0], &again[1], &again[2], &again[3]);
    Lib().zeIcon(&iconAgain);
    made = window.Made();
  }
  EXPECT_EQ(made, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(again[i], texts[i]) << i;
  EXPECT_EQ(iconAgain, icon);
}

}  // namespace
