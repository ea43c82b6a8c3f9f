// Number texts of the host tool. std::to_chars and std::from_chars do the work
// on both targets; msvcrt's printf would print "1e+016" and "1.#QNAN".

#include "real_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/fpu.h"

namespace zecalc {

std::string FormatReal(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
  return std::string(buf, res.ptr);
}

Reading<uint64_t> ParseReal(std::string_view text) {
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return {};
  // from_chars multiplies short decimals by exact powers of ten in double
  // arithmetic; under 64-bit precision control that rounds twice and is off
  // by one unit now and then (14294429458066e10), so read under 53 bits.
  zemath::host::HostControlWordScope precision53(0x027F);
  double x;
  auto res = std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::general);
  if (res.ptr != text.data() + text.size()) return {};
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars says neither which end: strtod gives an infinity or the
    // largest real for one, 0 or a subnormal for the other, so the exponent
    // field tells them apart.
    double y = std::strtod(std::string(text).c_str(), nullptr);
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    return {std::nullopt, ((bits >> 52) & 0x7FF) >= 0x3FF ? Refusal::kTooLarge : Refusal::kTooSmall};
  }
  if (res.ec != std::errc()) return {};
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return {bits};
}

Reading<int32_t> ParseInt32(std::string_view text) {
  if (!text.empty() && text[0] == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  int32_t v;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (res.ptr != text.data() + text.size()) return {};
  if (res.ec == std::errc::result_out_of_range) return {std::nullopt, Refusal::kTooLarge};
  if (res.ec != std::errc()) return {};
  return {v};
}

}  // namespace zecalc
