// The digit steps of TextToReal, in a header of their own: the library's
// TextToReal runs them, and the grammar expands them at the literal.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath::number_text {

// The extended value nearest to one tenth: 0xCCCCCCCCCCCCCCCD * 2^-67.
inline constexpr Extended kOneTenth = 0xCCCCCCCCCCCCCCCDp-67L;
inline constexpr Extended kTen = 10.0L;

// The digits' values and character codes as constants of the extended
// format: loaded from the constant data, where converting the integer would
// first store it and have the FPU read it back.
// speed (step 2): both tables.
inline constexpr Extended kDigitValue[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
inline constexpr Extended kDigitCode[10] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57};

inline constexpr uint16_t kRoundDown = 0x0400;  // the rounding control field: toward -infinity

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsExponentLetter(char c) { return c == 'E' || c == 'e'; }

// Moves p to the next digit of a fraction, past any other character; false,
// with p left there, at the end, at a second point or at the exponent letter.
[[gnu::always_inline]] inline bool NextFractionDigit(const char*& p, const char* end) {
  for (;;) {
    if (++p == end) return false;
    if (IsDigit(*p)) return true;
    if (*p == '.' || IsExponentLetter(*p)) return false;
  }
}

// The digit steps of a text that does not begin with "-", with the session's
// operation set ops (FpuSession::WithOps).
template <class Ops>
[[gnu::always_inline]] inline void DigitSteps(const FpuSession& fpu, Ops ops, std::string_view text, double& v) {
  double scale;  // 1, until the first fraction digit stores it
  const char* p = text.data();
  const char* const end = p + text.size();
  // Leading digits on an integer: while v * 10 + 57 stays below 2^24, each
  // step of v * 10 + code - 48 is exact under every precision and rounding
  // setting and raises nothing, so the FPU steps would give the integer
  // itself. A zero result is the one whose sign the rounding mode decides:
  // 48 - 48 is -0 when rounding down, +0 otherwise.
  // speed (step 2): the exact whole part, up to kExactLimit.
  constexpr uint32_t kExactLimit = 1677715;  // (2^24 - 1 - 57) / 10
  uint32_t whole = 0;
  const char* first = p;
  for (; p != end && IsDigit(*p) && whole <= kExactLimit; ++p) whole = whole * 10u + static_cast<uint32_t>(*p - '0');
  // Stored through the FPU even when it is 0: the first fraction digit reads
  // v back at once, and a 64-bit load of what two 32-bit stores wrote would
  // wait for both to complete.
  if (p != first) {
    Extended exact = static_cast<int32_t>(whole);
    ops.Store(exact, v);
    if (whole == 0 && (fpu.CallerControlWord() & x87::kRoundingControl) == kRoundDown) NegateReal(v);
  } else {
    SetRealBits(v, 0);  // 0.0
  }
  // The commonest literal has its point right after the exact whole part:
  // straight to the fraction then, past the loop below.
  if (p != end && *p == '.') goto fraction;  // speed (step 5)
  // Then the characters one by one: the rest of the whole part up to ".",
  // then the fraction, each in a loop of its own, so that a digit costs one
  // test of the character and nothing else. "E" ends either with the
  // exponent; a second "." ends the scan; anything else is skipped.
  for (;; ++p) {
    if (p == end) return;
    if (IsDigit(*p))  // v * 10 + code - 48, left to right
      ops.Store(ops.Sub(ops.Add(ops.Mul(ops.Load(v), x87::Constant(kTen)), kDigitCode[*p - '0']),
                        x87::Constant(kDigitCode[0])),
                v);
    else if (*p == '.')
      break;
    else if (IsExponentLetter(*p))
      goto exponent;
  }
  // The fraction: scale := scale / 10 by the extended tenth (from 1 for the
  // first digit), then v := digit * scale + v, both stored. The first digit
  // stands apart, so that no digit tests whether it is the first.
fraction:
  if (NextFractionDigit(p, end)) {
    ops.Store(ops.Mul(1.0L, kOneTenth), scale);
    for (;;) {
      ops.Store(ops.Add(ops.Mul(kDigitValue[*p - '0'], ops.Load(scale)), ops.Load(v)), v);
      if (!NextFractionDigit(p, end)) break;
      ops.Store(ops.Mul(ops.Load(scale), kOneTenth), scale);
    }
  }
  if (p != end && IsExponentLetter(*p)) goto exponent;
  return;
exponent : {
  int32_t n = TextToInt(std::string_view(p + 1, static_cast<size_t>(end - p - 1)));
  fpu.Store(fpu.Mul(fpu.Load(v), IntegerPower(fpu, x87::Constant(kTen), n)), v);
}
}

// TextToReal of a text that does not begin with "-", in the session's mode.
// TextToReal runs it out of line; the grammar expands it at the literal,
// where every real token of an expression passes (a real token never has a
// sign).
[[gnu::always_inline]] inline void UnsignedTextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  fpu.WithOps([&](auto ops) __attribute__((always_inline)) { DigitSteps(fpu, ops, text, v); });
}

}  // namespace zemath::number_text
