// The host's side of the FPU in tests: load a control word the way a host
// would, and read back what the library left.
#pragma once

#include <cstdint>

namespace zemath::test {

inline uint16_t HostControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline uint16_t HostStatusWord() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

// Clears the flags first: a flag left by an earlier masked case would trap at
// once under a word that unmasks it.
inline void SetHostControlWord(uint16_t cw) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(cw));
}

// Loads the given word for the life of the object, then the default 0x037F.
class HostControlWordScope {
 public:
  explicit HostControlWordScope(uint16_t cw) { SetHostControlWord(cw); }
  ~HostControlWordScope() { SetHostControlWord(0x037F); }
  HostControlWordScope(const HostControlWordScope&) = delete;
  HostControlWordScope& operator=(const HostControlWordScope&) = delete;
};

}  // namespace zemath::test
