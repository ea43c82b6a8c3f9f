// The counting and failing wrappers of the allocation tests (see
// allocation_hooks.h).
#include "allocation_hooks.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool counting = false;
long allocations = 0;  // asked for while counting
long live = 0;         // made less freed while counting
long failing = 0;      // the ordinal of the allocation that fails; 0: none

// Counts one allocation; false when it is the one to fail.
bool Count() {
  if (!counting) return true;
  return ++allocations != failing;
}

// Notes the outcome of a counted allocation.
void* Made(void* block) {
  if (counting && block) ++live;
  return block;
}

void Freed(void* block) {
  if (counting && block) --live;
}

}  // namespace

#ifndef _WIN32
// glibc's own entry points, which the wrappers forward to, so that every
// block still comes from glibc's allocator.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept { return Count() ? Made(__libc_malloc(size)) : nullptr; }
void* calloc(size_t count, size_t size) noexcept { return Count() ? Made(__libc_calloc(count, size)) : nullptr; }
void* realloc(void* block, size_t size) noexcept {
  if (!block) return malloc(size);
  return Count() ? __libc_realloc(block, size) : nullptr;  // the same one block, moved or not
}
void* memalign(size_t alignment, size_t size) noexcept {
  return Count() ? Made(__libc_memalign(alignment, size)) : nullptr;
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  *block = memalign(alignment, size);
  return *block ? 0 : ENOMEM;
}
void free(void* block) noexcept {
  Freed(block);
  __libc_free(block);
}
}  // extern "C"

namespace zemath::test {
bool HookLibraryAllocations(const host::Library& lib) { return lib.module != nullptr; }
}  // namespace zemath::test

#else
namespace {

// Replaces the address that module imports under the name function with
// replacement, and returns the address it had (null when it has no such
// import).
void* RedirectImport(HMODULE module, const char* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    auto* name =
        reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
      void* original = reinterpret_cast<void*>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return original;
    }
  }
  return nullptr;
}

using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using FreeFn = void(__cdecl*)(void*);
using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapFreeFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
using RaiseExceptionFn = void(WINAPI*)(DWORD, DWORD, DWORD, const ULONG_PTR*);
MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;
HeapAllocFn realHeapAlloc;
HeapReAllocFn realHeapReAlloc;
HeapFreeFn realHeapFree;
RaiseExceptionFn realRaiseException;

void* __cdecl CountingMalloc(size_t size) { return Count() ? Made(realMalloc(size)) : nullptr; }
void* __cdecl CountingCalloc(size_t count, size_t size) { return Count() ? Made(realCalloc(count, size)) : nullptr; }
void* __cdecl CountingRealloc(void* block, size_t size) {
  if (!block) return CountingMalloc(size);
  return Count() ? realRealloc(block, size) : nullptr;
}
void __cdecl CountingFree(void* block) {
  Freed(block);
  realFree(block);
}
LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  return Count() ? Made(realHeapAlloc(heap, flags, size)) : nullptr;
}
LPVOID WINAPI CountingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  return Count() ? realHeapReAlloc(heap, flags, block, size) : nullptr;
}
BOOL WINAPI CountingHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  Freed(block);
  return realHeapFree(heap, flags, block);
}

// The library's own exceptions are noted, and RaiseException returns, so
// that the export returns to the test; every other exception is raised (the
// 64-bit C++ runtime throws through RaiseException).
bool expectingRaise = false;
uint32_t raised = 0;
void WINAPI NotingRaiseException(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments) {
  if (expectingRaise && (code == ZEMATH_EXCEPTION_NO_MEMORY || code == ZEMATH_EXCEPTION_INTERNAL)) {
    raised = code;
    return;
  }
  realRaiseException(code, flags, count, arguments);
}

// Redirects one import, and keeps the real function from the first module
// that imports it (every load imports the same one). True when the module
// imports it.
template <class Fn>
bool Redirect(HMODULE module, const char* function, Fn replacement, Fn& original) {
  auto before = reinterpret_cast<Fn>(RedirectImport(module, function, reinterpret_cast<void*>(replacement)));
  if (before && before != replacement) original = before;
  return before != nullptr;
}

}  // namespace

namespace zemath::test {

bool HookLibraryAllocations(const host::Library& lib) {
  auto* module = static_cast<HMODULE>(lib.module);
  if (!module) return false;
  bool seen = Redirect(module, "malloc", &CountingMalloc, realMalloc);
  Redirect(module, "calloc", &CountingCalloc, realCalloc);
  Redirect(module, "realloc", &CountingRealloc, realRealloc);
  Redirect(module, "free", &CountingFree, realFree);
  seen = Redirect(module, "HeapAlloc", &CountingHeapAlloc, realHeapAlloc) && seen;
  Redirect(module, "HeapReAlloc", &CountingHeapReAlloc, realHeapReAlloc);
  Redirect(module, "HeapFree", &CountingHeapFree, realHeapFree);
  Redirect(module, "RaiseException", &NotingRaiseException, realRaiseException);
  return seen;
}

namespace detail {
void ExpectRaise() {
  expectingRaise = true;
  raised = 0;
}
uint32_t TakeRaised() {
  expectingRaise = false;
  return raised;
}
}  // namespace detail

}  // namespace zemath::test
#endif

namespace zemath::test {

AllocationWindow::AllocationWindow(long failingOrdinal) {
  allocations = live = 0;
  failing = failingOrdinal;
  counting = true;
}

AllocationWindow::~AllocationWindow() {
  counting = false;
  failing = 0;
}

long AllocationWindow::Made() const { return allocations; }
long AllocationWindow::Live() const { return live; }

}  // namespace zemath::test
