// Text blocks made by a host in the library's documented layout
// ([int32 count][uint32 length][bytes][0], the handle at the first byte) and
// from its documented allocator (malloc on Linux, the process heap on
// Windows): what a host hands over when it stores a text into one of the
// library's records, or keeps as its own (count -1: a constant text).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zemath::host {

inline char* NewBlock(std::string_view s, int32_t count = 1) {
  size_t size = 8 + s.size() + 1;
#ifdef _WIN32
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
#else
  auto* block = static_cast<char*>(std::malloc(size));
#endif
  if (!block) std::abort();
  uint32_t length = static_cast<uint32_t>(s.size());
  std::memcpy(block, &count, 4);
  std::memcpy(block + 4, &length, 4);
  std::memcpy(block + 8, s.data(), s.size());
  block[8 + s.size()] = '\0';
  return block + 8;
}

inline int32_t CountOf(const char* handle) {
  int32_t count;
  std::memcpy(&count, handle - 8, 4);
  return count;
}

// Frees a block the host kept; null, the empty text, is no block.
inline void FreeBlock(char* handle) {
  if (!handle) return;
#ifdef _WIN32
  HeapFree(GetProcessHeap(), 0, handle - 8);
#else
  std::free(handle - 8);
#endif
}

}  // namespace zemath::host
