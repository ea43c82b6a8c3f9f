// VALUE forms: an explicit prefix names the kind; without one, a decimal that
// fits 32 bits signed is an integer and any other number a real. A number
// the kind cannot hold is refused as out of range, with what it may be.

#include "host_value.h"

#include <utility>

#include "real_text.h"

namespace zecalc {

namespace {

const char kNoneOf[] = "is none of: none, i:N, r:X, s:TEXT, an integer, a number";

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
