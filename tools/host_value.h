// The value zecalc sends with a calculate request, read from its VALUE
// argument: "none", "i:N", "r:X", "x:BITS" (a real's 16 hex digits),
// "s:TEXT", a bare integer or another number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zecalc {

struct HostValue {
  enum Kind { kNone, kInteger, kReal, kText } kind = kNone;
  int32_t integer = 0;
  uint64_t real_bits = 0;  // the real as its bit pattern, never through the FPU
  std::string text;
};

// The value, or why the text is refused, worded to follow "VALUE 'X' ":
// "is none of: ...", "is malformed: ..." or "is out of range: ...".
struct ParsedValue {
  std::optional<HostValue> value;
  std::string refusal = {};  // empty when there is a value
};

ParsedValue ParseHostValue(std::string_view arg);

}  // namespace zecalc
