// TextToReal and TextToInt.
#include "platform/number_text.h"

#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

// The extended value nearest to one tenth: 0xCCCCCCCCCCCCCCCD * 2^-67.
Extended OneTenth() {
  static constexpr unsigned char kBits[10] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC,
                                              0xCC, 0xCC, 0xCC, 0xFB, 0x3F};
  Extended r;
  __builtin_memcpy(&r, kBits, sizeof kBits);
  return r;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  SetRealBits(v, 0);  // 0.0
  double scale;
  SetRealBits(scale, 0x3FF0000000000000ull);  // 1.0
  bool fraction = false;
  bool negative = false;
  size_t i = 0;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (fraction) break;
      fraction = true;
    } else if (IsDigit(c)) {
      if (!fraction) {
        // v * 10 + code - 48, left to right.
        Extended code = static_cast<int32_t>(static_cast<unsigned char>(c));
        fpu.Store(fpu.Sub(fpu.Add(fpu.Mul(fpu.Load(v), 10.0L), code), 48.0L), v);
      } else {
        Extended digit = static_cast<int32_t>(c - '0');
        fpu.Store(fpu.Mul(fpu.Load(scale), OneTenth()), scale);
        fpu.Store(fpu.Add(fpu.Mul(digit, fpu.Load(scale)), fpu.Load(v)), v);
      }
    } else if (c == 'E' || c == 'e') {
      int32_t n = TextToInt(text.substr(i + 1));
      fpu.Store(fpu.Mul(fpu.Load(v), IntegerPower(fpu, 10.0L, n)), v);
      break;
    }
  }
  if (negative) NegateReal(v);
}

int32_t TextToInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  uint32_t v = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

}  // namespace zemath
