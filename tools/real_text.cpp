// Number texts of the host tool. std::to_chars and std::from_chars do the work
// on both targets; msvcrt's printf would print "1e+016" and "1.#QNAN".

#include "real_text.h"

#include <charconv>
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

std::optional<uint64_t> ParseReal(std::string_view text) {
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars multiplies short decimals by exact powers of ten in double
  // arithmetic; under 64-bit precision control that rounds twice and is off
  // by one unit now and then (14294429458066e10), so read under 53 bits.
  double x;
  std::from_chars_result res;
  {
    zemath::host::HostControlWordScope precision53(0x027F);
    res = std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::general);
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  if (!text.empty() && text[0] == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  int32_t v;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace zecalc
