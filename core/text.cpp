// Counted text blocks, allocated where a host sharing value records can free
// them: malloc on Linux, the process heap on Windows.
#include "core/text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemath::text {
namespace {

// Sits directly before the text bytes, so a handle is the block's address plus 8.
struct Header {
  int32_t count;
  uint32_t length;
};

Header* HeaderOf(const char* handle) { return reinterpret_cast<Header*>(const_cast<char*>(handle) - sizeof(Header)); }

void* Allocate(size_t size) {
#ifdef _WIN32
  void* p = HeapAlloc(GetProcessHeap(), 0, size);
#else
  void* p = std::malloc(size);
#endif
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(void* p) {
#ifdef _WIN32
  HeapFree(GetProcessHeap(), 0, p);
#else
  std::free(p);
#endif
}

}  // namespace

char* New(std::string_view s) {
  if (s.empty()) return nullptr;
  // Keeps the sum below from wrapping where size_t has 32 bits: the longest text accepted,
  // 4294967286 bytes, asks for exactly 4294967295.
  if (s.size() > UINT32_MAX - sizeof(Header) - 1) throw std::bad_alloc();
  auto* h = static_cast<Header*>(Allocate(sizeof(Header) + s.size() + 1));
  h->count = 1;
  h->length = static_cast<uint32_t>(s.size());
  char* handle = reinterpret_cast<char*>(h + 1);
  std::memcpy(handle, s.data(), s.size());
  handle[s.size()] = '\0';
  return handle;
}

void AddRefBlock(char* handle) {
  std::atomic_ref<int32_t> count(HeaderOf(handle)->count);
  // Leaving before the add keeps a constant's -1 from becoming 0.
  if (count.load(std::memory_order_relaxed) < 0) return;
  count.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseBlock(char* handle) {
  Header* h = HeaderOf(handle);
  std::atomic_ref<int32_t> count(h->count);
  if (count.load(std::memory_order_relaxed) < 0) return;
  // fetch_sub returns the count before the drop, so 1 means this was the last reference.
  // Acquire-release ordering makes other threads' earlier uses of the block finish before it is
  // freed.
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(h);
}

// Reads the stored length, so zero bytes inside the text count too.
uint32_t Length(const char* handle) { return handle ? HeaderOf(handle)->length : 0; }

int32_t RefCount(const char* handle) { return handle ? HeaderOf(handle)->count : 0; }

}  // namespace zemath::text
