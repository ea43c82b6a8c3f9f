// A stretch of library code that runs with every x87 exception masked and
// leaves the caller's FPU exactly as it found it: project creation and the
// calls into the system, which a host may enter with exceptions unmasked or
// with one already pending.
#pragma once

namespace zemath {

// While alive, every exception is masked and the caller's rounding and
// precision stand. fnstenv saves the whole environment without waiting, so a
// flag the caller left pending does not trap here, and masks every exception;
// fldenv at the end loads it back: the caller's control word and status word
// as they were, the flags raised inside dropped, and a flag the caller had
// pending still pending for the caller's own next x87 instruction. The pair
// costs about 80 ns: never on the road of a request that evaluates. Meant to
// hold calls: the compiler keeps a call between the two instructions, but not
// necessarily its own arithmetic.
class MaskedFpuScope {
 public:
  MaskedFpuScope() { asm volatile("fnstenv %0" : "=m"(saved_)); }
  ~MaskedFpuScope() { asm volatile("fldenv %0" : : "m"(saved_)); }
  MaskedFpuScope(const MaskedFpuScope&) = delete;
  MaskedFpuScope& operator=(const MaskedFpuScope&) = delete;

 private:
  // The image fnstenv stores in 32-bit protected mode, and in 64-bit mode
  // without a REX.W prefix: control, status and tag words, then the last
  // instruction's and operand's addresses, 28 bytes in all.
  struct Image {
    alignas(4) unsigned char bytes[28];
  };
  Image saved_;
};

}  // namespace zemath
