// Number texts of the host tool: reals printed as glibc's "%.17g" prints them
// (identically on both targets), and decimal texts read into 64-bit reals with
// correct rounding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zecalc {

// "%.17g" of the real with this bit pattern: at least two exponent digits,
// "nan" or "-nan" by the sign bit, "inf", "-inf".
std::string FormatReal(uint64_t bits);

// Why a number text was not read: it is no such number, or a number the type
// cannot hold (too large, or for a real, nonzero but rounding to 0).
enum class Refusal { kMalformed, kTooLarge, kTooSmall };

template <typename T>
struct Reading {
  std::optional<T> value;
  Refusal refusal = Refusal::kMalformed;  // when there is no value
};

// The bit pattern of the real nearest to a decimal text ("2.5", "-1e300",
// "inf", "nan"; a leading "+" is allowed). Refused if the text is not
// entirely such a number, or if its real would be infinite or 0.
Reading<uint64_t> ParseReal(std::string_view text);

// A decimal integer with an optional sign; refused as too large when it does
// not fit 32 bits signed.
Reading<int32_t> ParseInt32(std::string_view text);

}  // namespace zecalc
