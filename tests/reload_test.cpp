// The library loaded and unloaded again and again, as a host that loads it
// for each document or plugin session does: 2,000 loads, each resolving
// every export and unloaded again, then one more whose projects evaluate
// «2*%1 + 1» with 4 through both interfaces. A process has about 1,088
// thread-local-storage indexes on Windows: a library that kept one per load
// would end the host before the last load. On Windows each load also makes
// an initialisation whose allocation fails (allocation_hooks.h), each of its
// allocations in turn over the loads, so that the runtime inside the library
// goes through its exception machinery, which takes storage of its own, at
// nearly every load, and a first initialisation in a fresh load is seen to
// fail cleanly wherever its memory runs out. And a project ends with its load:
// after a reload the plain interface has no project until DllInit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "first_request.h"
#include "host/library.h"
#include "host/user_value.h"
#include "zemath.h"

#ifdef _WIN32
#include "allocation_hooks.h"
#endif
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using zemath::host::Library;
using zemath::host::UserValueOf;
using zemath::test::EnvEvaluate;
using zemath::test::EnvEvent;
using zemath::test::PlainEvaluate;
using zemath::test::PlainEvent;
using zemath::test::Received;

constexpr int kLoads = 2000;

const std::string& LibraryPath() {
  static const std::string path = zemath::host::ExecutableDirectory() + ZEMATH_LIBRARY_RELPATH;
  return path;
}

// Nothing an initialisation makes is released, and what a project of an
// unloaded library holds stays unreachable (zemath.h, Lifetimes). The
// sanitizer build's leak check goes by the names of the code that allocated,
// which it cannot read once that code is unloaded: while an object of this
// class lives, what is allocated is left out of its report.
class MadeForAnUnloadedLibrary {
 public:
  MadeForAnUnloadedLibrary() {
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable();
#endif
  }
  ~MadeForAnUnloadedLibrary() {
#ifdef __SANITIZE_ADDRESS__
    __lsan_enable();
#endif
  }
  MadeForAnUnloadedLibrary(const MadeForAnUnloadedLibrary&) = delete;
  MadeForAnUnloadedLibrary& operator=(const MadeForAnUnloadedLibrary&) = delete;
};

#ifdef _WIN32
// An initialisation, the load's first, whose allocation with the given
// ordinal fails: the library throws and catches its own exception, and
// raises the no-memory exception, having changed nothing. Past its last
// allocation it succeeds.
void InitFailingAt(const Library& lib, long ordinal) {
  ASSERT_TRUE(zemath::test::HookLibraryAllocations(lib));
  THostRecord* handle = nullptr;
  uint32_t failure;
  {
    zemath::test::AllocationWindow window(ordinal);
    failure = zemath::test::ExportFailure([&] { lib.zeDllInit(EnvEvent, nullptr, 0, &handle); });
  }
  if (failure) {
    ASSERT_EQ(failure, ZEMATH_EXCEPTION_NO_MEMORY);
    ASSERT_EQ(handle, nullptr);
  } else {
    ASSERT_NE(handle, nullptr);
  }
}

// The ordinals go round more than the allocations of a first initialisation.
constexpr long kOrdinals = 16;
#endif

// One load of the library, unloaded when the object ends, also when a check
// ends a test early: a load left behind would keep its state for the next.
struct Loaded {
  Library lib = zemath::host::LoadLibraryFile(LibraryPath());
  Loaded() = default;
  ~Loaded() { zemath::host::UnloadLibraryFile(lib); }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
};

// A plain and an environment project made in lib, each sent the first
// request: both answer 9, through their own procedures only.
void ExpectBothProjectsAnswer(const Library& lib) {
  Received plain, env;
  THostRecord* record = nullptr;
  {
    MadeForAnUnloadedLibrary unloaded;
    lib.DllInit(PlainEvent, nullptr, UserValueOf(&plain));
    lib.zeDllInit(EnvEvent, nullptr, UserValueOf(&env), &record);
  }
  ASSERT_NE(record, nullptr);
  PlainEvaluate(lib);
  EnvEvaluate(lib, record);
  EXPECT_EQ(plain.results, 1);
  EXPECT_EQ(plain.result, 9.0);
  EXPECT_EQ(env.results, 1);
  EXPECT_EQ(env.result, 9.0);
  EXPECT_EQ(plain.others + env.others, 0);
}

TEST(Reload, TwoThousandLoadsThenARequest) {
  for (int load = 1; load <= kLoads; ++load) {
    Loaded loaded;
    ASSERT_EQ(loaded.lib.error, "") << "load " << load;
#ifdef _WIN32
    long ordinal = (load - 1) % kOrdinals + 1;
    ASSERT_NO_FATAL_FAILURE(InitFailingAt(loaded.lib, ordinal)) << "load " << load << ", allocation " << ordinal;
#endif
  }

  Loaded loaded;
  ASSERT_EQ(loaded.lib.error, "");
  ExpectBothProjectsAnswer(loaded.lib);
}

// The plain project of one load is not there in the next: until DllInit, a
// request reaches no project and no procedure, as before the first DllInit
// of a process; then the new load's projects work, through both interfaces.
TEST(Reload, AProjectEndsWithItsLoad) {
  Received before;
  {
    Loaded first;
    ASSERT_EQ(first.lib.error, "");
    {
      MadeForAnUnloadedLibrary unloaded;
      first.lib.DllInit(PlainEvent, nullptr, UserValueOf(&before));
    }
    PlainEvaluate(first.lib);
    EXPECT_EQ(before.results, 1);
  }

  Loaded second;
  const Library& lib = second.lib;
  ASSERT_EQ(lib.error, "");
  before = Received();
  PlainEvaluate(lib);
  EXPECT_EQ(before.results + before.others, 0) << "the unloaded project answered";

  ExpectBothProjectsAnswer(lib);
  EXPECT_EQ(before.results + before.others, 0);
}

}  // namespace
