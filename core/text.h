// Counted text blocks: [count][length][bytes][0], the handle pointing at the
// first byte, so a handle is also a zero-terminated text. Null is the empty
// text; a count of -1 marks a constant text that is never counted or freed.
// Counts change atomically. Blocks come from malloc on Linux and from the
// process heap on Windows, so a host sharing value records can make and free
// them too.
#pragma once

#include <cstdint>
#include <string_view>

namespace zemath::text {

// A new block holding a copy of s, with count 1; null for the empty text.
char* New(std::string_view s);
// Takes a reference: count + 1 (null and constants are left alone).
void AddRefBlock(char* handle);
inline void AddRef(char* handle) {
  if (handle) AddRefBlock(handle);
}
// Drops a reference: count - 1, freeing the block at 0. The null test is
// inline: most values carry no text.
void ReleaseBlock(char* handle);
inline void Release(char* handle) {
  if (handle) ReleaseBlock(handle);
}

uint32_t Length(const char* handle);
inline std::string_view View(const char* handle) { return {handle ? handle : "", Length(handle)}; }
// The count of a block; 0 for null. For tests and diagnostics.
int32_t RefCount(const char* handle);

}  // namespace zemath::text
