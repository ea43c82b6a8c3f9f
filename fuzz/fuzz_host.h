// What the fuzz targets share: reading a fuzz input field by field, playing
// the host's part with the x87 control word, and failing loudly (an abort
// that libFuzzer records as a crash) when the library breaks a promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/fpu.h"

namespace zemath::fuzz {

[[noreturn]] inline void Fail(const char* what, unsigned a = 0, unsigned b = 0) {
  std::fprintf(stderr, "zemath fuzz check failed: %s (0x%X, 0x%X)\n", what, a, b);
  std::abort();
}

#define ZE_FUZZ_CHECK(cond, ...)                              \
  do {                                                        \
    if (!(cond)) ::zemath::fuzz::Fail(#cond " " __VA_ARGS__); \
  } while (0)

// The input, consumed from the front; past its end every field reads as 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  bool Empty() const { return n_ == 0; }
  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // Wider fields little-endian, their bytes read one after the other: the
  // operands of one expression may be evaluated in either order.
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t Dword() {
    uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  uint64_t Qword() {
    uint64_t low = Dword();
    return low | static_cast<uint64_t>(Dword()) << 32;
  }
  // Up to n bytes.
  std::string_view Bytes(size_t n) {
    if (n > n_) n = n_;
    std::string_view s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    n_ -= n;
    return s;
  }
  std::string_view Rest() { return Bytes(n_); }

 private:
  const uint8_t* p_;
  size_t n_;
};

using host::HostControlWord;
using host::HostStatusWord;

// Loads a host word the way a host does and returns it as it reads back:
// bit 6 reads as 1, bits 7 and 13-15 as 0.
inline uint16_t LoadControlWord(uint16_t cw) {
  host::SetHostControlWord(cw);
  return HostControlWord();
}

// After a call into the library (or inside a host procedure it calls): the
// host's word exactly as it read back when loaded, and no exception pending
// that it unmasks.
inline void CheckHostFpu(uint16_t cw, const char* where) {
  uint16_t now = HostControlWord();
  uint16_t sw = HostStatusWord();
  if (now != cw) Fail(where, now, cw);
  if ((sw & ~now & 0x3F) != 0 || (sw & 0x80) != 0) Fail(where, sw, now);
}

// libFuzzer's own code uses the FPU too: every input ends under the default
// word with the flags clear.
class HostWordScope {
 public:
  HostWordScope() = default;
  ~HostWordScope() { LoadControlWord(0x037F); }
  HostWordScope(const HostWordScope&) = delete;
  HostWordScope& operator=(const HostWordScope&) = delete;
};

}  // namespace zemath::fuzz
