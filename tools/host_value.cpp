// VALUE forms: an explicit prefix names the kind; without one, a decimal that
// fits 32 bits signed is an integer and any other number a real.

#include "host_value.h"

#include "real_text.h"

namespace zecalc {

std::optional<HostValue> ParseHostValue(std::string_view arg) {
  HostValue v;
  if (arg == "none") return v;
  if (arg.starts_with("s:")) {
    v.kind = HostValue::kText;
    v.text = arg.substr(2);
    return v;
  }
  if (arg.starts_with("i:")) {
    auto n = ParseInt32(arg.substr(2));
    if (!n) return std::nullopt;
    v.kind = HostValue::kInteger;
    v.integer = *n;
    return v;
  }
  if (arg.starts_with("r:"))
    arg.remove_prefix(2);
  else if (auto n = ParseInt32(arg)) {
    v.kind = HostValue::kInteger;
    v.integer = *n;
    return v;
  }
  auto bits = ParseReal(arg);
  if (!bits) return std::nullopt;
  v.kind = HostValue::kReal;
  v.real_bits = *bits;
  return v;
}

}  // namespace zecalc
