// VALUE forms: an explicit prefix names the kind; without one, a decimal that
// fits 32 bits signed is an integer and any other number a real. A number
// the kind cannot hold is refused as out of range, with what it may be.
// "x:" gives a real by its bit pattern, so that every real can be sent,
// signalling NaNs and NaN payloads included, which no decimal text names.

#include "host_value.h"

#include <utility>

#include "real_text.h"

namespace zecalc {

namespace {

const char kNoneOf[] = "is none of: none, i:N, r:X, x:BITS, s:TEXT, an integer, a number";
const char kNotBits[] = "is malformed: x:BITS takes exactly 16 hex digits, a 64-bit real's bit pattern";

// Exactly 16 hex digits, in either case: no prefix, sign or blank.
std::optional<uint64_t> ParseBits(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t bits = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    bits = bits << 4 | static_cast<uint64_t>(digit);
  }
  return bits;
}

ParsedValue Refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

ParsedValue IntegerRefused(Refusal why) {
  return Refused(why == Refusal::kMalformed ? kNoneOf : "is out of range: i:N takes -2147483648 to 2147483647");
}

ParsedValue RealRefused(Refusal why, bool negative) {
  if (why == Refusal::kTooLarge)
    return Refused(std::string("is out of range: too large for a 64-bit real, whose largest is 1.7976931348623157e+308 "
                               "(write ") +
                   (negative ? "-inf)" : "inf)"));
  if (why == Refusal::kTooSmall)
    return Refused(
        "is out of range: too close to 0 for a 64-bit real, whose smallest is 4.9406564584124654e-324 "
        "(write 0)");
  return Refused(kNoneOf);
}

}  // namespace

ParsedValue ParseHostValue(std::string_view arg) {
  HostValue v;
  if (arg == "none") return {v};
  if (arg.starts_with("s:")) {
    v.kind = HostValue::kText;
    v.text = arg.substr(2);
    return {v};
  }
  if (arg.starts_with("i:")) {
    auto n = ParseInt32(arg.substr(2));
    if (!n.value) return IntegerRefused(n.refusal);
    v.kind = HostValue::kInteger;
    v.integer = *n.value;
    return {v};
  }
  if (arg.starts_with("x:")) {
    auto bits = ParseBits(arg.substr(2));
    if (!bits) return Refused(kNotBits);
    v.kind = HostValue::kReal;
    v.real_bits = *bits;
    return {v};
  }
  if (arg.starts_with("r:"))
    arg.remove_prefix(2);
  else if (auto n = ParseInt32(arg); n.value) {
    v.kind = HostValue::kInteger;
    v.integer = *n.value;
    return {v};
  }
  auto bits = ParseReal(arg);
  if (!bits.value) return RealRefused(bits.refusal, arg.starts_with("-"));
  v.kind = HostValue::kReal;
  v.real_bits = *bits.value;
  return {v};
}

}  // namespace zecalc
