// The library's heap as the allocation tests watch it, with the library
// loaded as a host loads it: its allocations and frees counted, and one
// allocation failed on demand. On Linux the process's malloc family and free
// are replaced by counting wrappers (so an executable with them cannot run
// under the sanitizers, whose allocator they would replace); on Windows,
// where the library carries its own runtime, its imports of the allocation
// functions are redirected, and so is its import of RaiseException, so that
// the exception by which an export reports exhausted memory is noted and the
// export returns (ExportFailure). Counting is for one thread at a time.
#pragma once

#include <cstdint>
#include <new>

#include "host/library.h"
#include "zemath.h"

namespace zemath::test {

// Routes the allocations of the library that lib holds through the wrappers:
// on Linux nothing to do; on Windows again for each load. True when the
// library's allocations are seen (on Windows: it imports malloc and
// HeapAlloc, the two it allocates with).
bool HookLibraryAllocations(const host::Library& lib);

// Counts the library's allocations and frees while it lives, and fails the
// allocation with the given ordinal (1: the first one in the window; 0:
// none). On Linux the whole process's are counted, so a window holds only
// calls into the library.
class AllocationWindow {
 public:
  explicit AllocationWindow(long failing = 0);
  ~AllocationWindow();
  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;

  long Made() const;  // allocations asked for, a failed one included
  long Live() const;  // blocks allocated and not freed, less blocks from before freed
};

#ifdef _WIN32
namespace detail {
void ExpectRaise();
uint32_t TakeRaised();
}  // namespace detail
#endif

// Runs call, a call of an export, and gives how it ended: 0 when it returned,
// ZEMATH_EXCEPTION_NO_MEMORY when memory ran out (std::bad_alloc on Linux),
// ZEMATH_EXCEPTION_INTERNAL for any other failure the library reports. On
// Windows the library's exception is noted by the redirected RaiseException,
// after which the export returns.
template <class Call>
uint32_t ExportFailure(Call&& call) {
#ifdef _WIN32
  detail::ExpectRaise();
  call();
  return detail::TakeRaised();
#else
  try {
    call();
    return 0;
  } catch (const std::bad_alloc&) {
    return ZEMATH_EXCEPTION_NO_MEMORY;
  } catch (...) {
    return ZEMATH_EXCEPTION_INTERNAL;
  }
#endif
}

}  // namespace zemath::test
