// Text blocks made by a host in the library's documented layout
// ([int32 count][uint32 length][bytes][0], from malloc, the handle at the
// first byte): what a host hands over when it stores a text into one of the
// library's records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zemath::test {

inline char* NewBlock(std::string_view s, int32_t count = 1) {
  auto* block = static_cast<char*>(std::malloc(8 + s.size() + 1));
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

inline void FreeBlock(char* handle) {
  if (handle) std::free(handle - 8);
}

}  // namespace zemath::test
