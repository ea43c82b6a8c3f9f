// TextToReal in its plain form, as the reference the library's conversion is
// checked against: one character at a time, every digit step through the
// session's checked operations and stored, nothing taken ahead. The library's
// form may skip work only where that changes no bit and no fault.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath::test {

inline void PlainTextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  constexpr Extended kTenth = 0xCCCCCCCCCCCCCCCDp-67L;  // the extended value nearest to 1/10
  SetRealBits(v, 0);                                    // 0.0
  double scale;
  SetRealBits(scale, 0x3FF0000000000000);  // 1.0
  bool fraction = false;
  bool negative = !text.empty() && text[0] == '-';
  for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (fraction) break;
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      Extended code = static_cast<unsigned char>(c);  // exact: a small integer
      if (!fraction) {
        // v := v * 10 + code - 48, left to right
        fpu.Store(fpu.Sub(fpu.Add(fpu.Mul(fpu.Load(v), 10.0L), code), 48.0L), v);
      } else {
        // scale := scale * 0.1, then v := digit * scale + v
        fpu.Store(fpu.Mul(fpu.Load(scale), kTenth), scale);
        Extended digit = c - '0';
        fpu.Store(fpu.Add(fpu.Mul(digit, fpu.Load(scale)), fpu.Load(v)), v);
      }
    } else if (c == 'E' || c == 'e') {
      int32_t n = TextToInt(text.substr(i + 1));
      fpu.Store(fpu.Mul(fpu.Load(v), IntegerPower(fpu, 10.0L, n)), v);
      break;
    }
    // any other character is skipped
  }
  if (negative) NegateReal(v);
}

}  // namespace zemath::test
