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

// The bit pattern of the real nearest to a decimal text ("2.5", "-1e300",
// "inf", "nan"; a leading "+" is allowed), or nothing if the text is not
// entirely such a number.
std::optional<uint64_t> ParseReal(std::string_view text);

// A decimal integer with an optional sign that fits 32 bits signed, or nothing.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace zecalc
