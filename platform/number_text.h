// The number-text conversions: decimal literals and text values to numbers,
// digit by digit, each step rounded as it is stored.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fpu.h"

namespace zemath {

// A leading "-" negates; "." starts the fraction (a second one ends the scan);
// "E" or "e" scales by 10 to the power TextToInt of the rest; every other
// character is skipped. The empty text gives 0.
// The result is written to result rather than returned: i386 returns a
// double in st(0), from where it may be moved again through the FPU.
void TextToReal(const FpuSession& fpu, std::string_view text, double& result);

// An optional sign, then digits while they last, all modulo 2^32; the empty
// text gives 0. Inline: every integer literal and argument number is one.
inline int32_t TextToInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

}  // namespace zemath
