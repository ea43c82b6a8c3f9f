// The runtime's thread-local-storage indexes. zemath.dll carries its own C++
// runtime, and that runtime takes a TLS index that it never gives back: the
// threads library's, for its thread records, the first time it needs one.
// The 32-bit library needs it at every load, where the unwinder registers the
// library's frames through pthread_once; the 64-bit one at a load's first
// exception (the C++ runtime's per-thread exception state, an emulated
// thread-local kept under a key of the threads library). A process has 1,088
// indexes, so a host that loads and unloads the library again and again
// would be ended by the runtime when they run out.
//
// The link routes the runtime's imports of TlsAlloc and TlsFree (the import
// slots __imp_TlsAlloc and __imp_TlsFree) through the two functions below
// (the linker's --wrap), which note each index taken and forget each one
// freed, whatever part of the runtime takes it, and the library entry frees
// what is still noted at unload.
#include "boundary/runtime_tls.h"

#include <windows.h>

namespace zemath {
namespace {

// The runtime takes one index per purpose, a handful at most. Each slot
// holds a noted index plus one, or 0; an index beyond the table is not
// noted, and stays taken as it would without the table.
constexpr LONG kSlots = 16;
volatile LONG noted[kSlots];
volatile LONG claimed = 0;  // slots handed out, perhaps more than kSlots

}  // namespace
}  // namespace zemath

// The import slots as the link names them: the real ones, and the slots the
// runtime's calls now go through, which point at the noting functions.
#ifdef _WIN64
#define ZEMATH_IMPORT_SLOT(prefix, name, stack) prefix "__imp_" name
#else
#define ZEMATH_IMPORT_SLOT(prefix, name, stack) "_" prefix "_imp__" name "@" stack
#endif

extern "C" {

using TlsAllocFn = DWORD(WINAPI*)();
using TlsFreeFn = BOOL(WINAPI*)(DWORD);
extern const TlsAllocFn realTlsAlloc asm(ZEMATH_IMPORT_SLOT("__real_", "TlsAlloc", "0"));
extern const TlsFreeFn realTlsFree asm(ZEMATH_IMPORT_SLOT("__real_", "TlsFree", "4"));

static DWORD WINAPI NotingTlsAlloc() {
  DWORD index = realTlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) {
    LONG slot = InterlockedIncrement(&zemath::claimed) - 1;
    if (slot < zemath::kSlots) InterlockedExchange(&zemath::noted[slot], static_cast<LONG>(index + 1));
  }
  return index;
}

static BOOL WINAPI NotingTlsFree(DWORD index) {
  const LONG mark = static_cast<LONG>(index + 1);
  for (volatile LONG& slot : zemath::noted)
    if (InterlockedCompareExchange(&slot, 0, mark) == mark) break;
  return realTlsFree(index);
}

extern const TlsAllocFn wrappedTlsAlloc asm(ZEMATH_IMPORT_SLOT("__wrap_", "TlsAlloc", "0"));
extern const TlsFreeFn wrappedTlsFree asm(ZEMATH_IMPORT_SLOT("__wrap_", "TlsFree", "4"));
const TlsAllocFn wrappedTlsAlloc = NotingTlsAlloc;
const TlsFreeFn wrappedTlsFree = NotingTlsFree;

}  // extern "C"

namespace zemath {

void ReleaseRuntimeTls() {
  for (volatile LONG& slot : noted) {
    if (LONG mark = InterlockedExchange(&slot, 0)) realTlsFree(static_cast<DWORD>(mark) - 1);
  }
  claimed = 0;
}

}  // namespace zemath
