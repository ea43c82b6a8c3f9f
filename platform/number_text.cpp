// TextToReal and TextToInt.
#include "platform/number_text.h"

#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

// The extended value nearest to one tenth: 0xCCCCCCCCCCCCCCCD * 2^-67.
constexpr Extended kOneTenth = 0xCCCCCCCCCCCCCCCDp-67L;

// The digits' values and character codes as constants of the extended
// format: loaded from the constant data, where converting the integer would
// first store it and have the FPU read it back.
constexpr Extended kDigitValue[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr Extended kDigitCode[10] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57};

constexpr uint16_t kRoundDown = 0x0400;  // the rounding control field: toward -infinity

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  SetRealBits(v, 0);  // 0.0
  double scale;       // 1, until the first fraction digit stores it
  bool scaled = false;
  bool fraction = false;
  bool negative = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p != end && *p == '-') {
    negative = true;
    ++p;
  }
  // Leading digits on an integer: while v * 10 + 57 stays below 2^24, each
  // step of v * 10 + code - 48 is exact under every precision and rounding
  // setting and raises nothing, so the FPU steps would give the integer
  // itself. A zero result is the one whose sign the rounding mode decides:
  // 48 - 48 is -0 when rounding down, +0 otherwise.
  constexpr uint32_t kExactLimit = 1677715;  // (2^24 - 1 - 57) / 10
  uint32_t whole = 0;
  const char* first = p;
  for (; p != end && IsDigit(*p) && whole <= kExactLimit; ++p) whole = whole * 10u + static_cast<uint32_t>(*p - '0');
  if (whole != 0) {
    Extended exact = static_cast<int32_t>(whole);
    fpu.Store(exact, v);
  } else if (p != first && (fpu.CallerControlWord() & x87::kRoundingControl) == kRoundDown) {
    NegateReal(v);
  }
  // Then the characters one by one: digits of the whole part and of the
  // fraction in loops of their own, "." and "E" as they come, anything else
  // skipped.
  while (p != end) {
    if (!fraction) {
      for (; p != end && IsDigit(*p); ++p)  // v * 10 + code - 48, left to right
        fpu.Store(fpu.Sub(fpu.Add(fpu.Mul(fpu.Load(v), 10.0L), kDigitCode[*p - '0']), 48.0L), v);
    } else {
      for (; p != end && IsDigit(*p); ++p) {
        fpu.Store(fpu.Mul(scaled ? fpu.Load(scale) : 1.0L, kOneTenth), scale);
        scaled = true;
        fpu.Store(fpu.Add(fpu.Mul(kDigitValue[*p - '0'], fpu.Load(scale)), fpu.Load(v)), v);
      }
    }
    if (p == end) break;
    if (*p == '.') {
      if (fraction) break;
      fraction = true;
    } else if (*p == 'E' || *p == 'e') {
      int32_t n = TextToInt(std::string_view(p + 1, static_cast<size_t>(end - p - 1)));
      fpu.Store(fpu.Mul(fpu.Load(v), IntegerPower(fpu, 10.0L, n)), v);
      break;
    }
    ++p;
  }
  if (negative) NegateReal(v);
}

}  // namespace zemath
