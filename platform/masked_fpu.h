// A stretch of library code that runs with every x87 exception masked and
// leaves the caller's FPU exactly as it found it: project creation and the
// calls into the system, which a host may enter with exceptions unmasked or
// with one already pending.
#pragma once

#include "platform/x87.h"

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
  MaskedFpuScope() { x87::StoreEnvironment(saved_); }
  ~MaskedFpuScope() { x87::LoadEnvironment(saved_); }
  MaskedFpuScope(const MaskedFpuScope&) = delete;
  MaskedFpuScope& operator=(const MaskedFpuScope&) = delete;

 private:
  x87::Environment saved_;
};

}  // namespace zemath
