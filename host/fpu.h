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

// The six exception flags of the status word: invalid, denormal, zero-divide,
// overflow, underflow, precision.
constexpr uint16_t kExceptionFlags = 0x3F;

inline uint16_t HostStatusWord() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

// Clears the exception flags, without waiting: a flag that the loaded word
// unmasks would trap at a waiting instruction.
inline void ClearHostExceptionFlags() { asm volatile("fnclex"); }

// Clears the exception flags first: a flag left set by earlier masked work
// would trap at the next x87 instruction once a word unmasks it.
inline void SetHostControlWord(uint16_t cw) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(cw));
}

// Loads cw and leaves the exception flags as they are: a flag that cw unmasks
// is then pending, and traps at the next x87 instruction that waits.
inline void LoadHostControlWordKeepingFlags(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// Raises one exception flag by an x87 operation that raises it, under the
// loaded word, which must mask it: invalid (0x01, 0/0), zero-divide (0x04,
// 1/0), overflow (0x08) or underflow (0x10), the last two by storing a
// 64-bit real out of a 32-bit real's range, which is inexact too. Each push
// is popped again; the clobbers keep registers free for the pushes.
inline void RaiseHostException(uint16_t flag) {
  const double huge = 1e300, tiny = 1e-300;
  float stored;
  switch (flag) {
    case 0x01: asm volatile("fldz\n\tfdiv %%st(0), %%st\n\tfstp %%st(0)" : : : "st(7)"); break;
    case 0x04:
      asm volatile("fldz\n\tfld1\n\tfdiv %%st(1), %%st\n\tfstp %%st(0)\n\tfstp %%st(0)" : : : "st(6)", "st(7)");
      break;
    case 0x08: asm volatile("fldl %1\n\tfstps %0" : "=m"(stored) : "m"(huge) : "st(7)"); break;
    case 0x10: asm volatile("fldl %1\n\tfstps %0" : "=m"(stored) : "m"(tiny) : "st(7)"); break;
  }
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
