// The host's side of the x87 FPU: load a control word the way a host that
// sets its thread's floating-point settings does, and read back what the
// library left.
#pragma once

#include <cstdint>

namespace zemath::host {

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

// Clears the exception flags first: a flag left set by earlier masked work
// would trap at the next x87 instruction once a word unmasks it.
inline void SetHostControlWord(uint16_t cw) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(cw));
}

// Loads the given word for the life of the object, then the word that was
// loaded before it.
class HostControlWordScope {
 public:
  explicit HostControlWordScope(uint16_t cw) : saved_(HostControlWord()) { SetHostControlWord(cw); }
  ~HostControlWordScope() { SetHostControlWord(saved_); }
  HostControlWordScope(const HostControlWordScope&) = delete;
  HostControlWordScope& operator=(const HostControlWordScope&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace zemath::host
