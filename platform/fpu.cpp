// The FPU session's slow paths: the flag checks made when the caller unmasks
// an exception, and the clean-up before a fault leaves the evaluation.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "platform/fpu.h"

#include <cstring>

#include "platform/error_codes.h"

namespace zemath {
namespace {

// Replaces the status flags in mask by those of flags (and clears the summary
// and busy bits once no unmasked flag is left), leaving every other status bit
// and the control word.
void SetFlags(uint16_t mask, uint16_t flags) {
  // fnstenv also masks every exception, which fldenv undoes by loading the
  // saved control word.
  x87::Environment env;
  x87::StoreEnvironment(env);
  uint16_t sw = (env.StatusWord & ~mask) | (flags & mask);
  if ((sw & ~env.ControlWord & x87::kExceptionMasks) == 0) sw &= ~0x8080;  // summary and busy
  env.StatusWord = sw;
  x87::LoadEnvironment(env);
}

// Clears the given status flags.
void ClearFlags(uint16_t flags) { SetFlags(flags, 0); }

bool IsTinyExtended(Extended r) {
  // Exponent field 0 with a nonzero significand: an extended denormal.
  unsigned char bytes[10];
  std::memcpy(bytes, &r, sizeof bytes);
  uint64_t significand;
  std::memcpy(&significand, bytes, 8);
  return (bytes[8] | (bytes[9] & 0x7F)) == 0 && significand != 0;
}

bool IsTinyStored(uint64_t bits) { return (bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0; }

}  // namespace

void FpuSession::DropPendingFlags() const {
  uint16_t pending = x87::StatusWord() & unmasked_;
  if (pending) ClearFlags(pending);
}

void FpuSession::Rewind() const { SetFlags(kFlagBits, startFlags_); }

void FpuSession::EndSpeculation() {
  if (x87::StatusWord() & unmasked_) TakeFailureExit(exit_, kStoppedForReplay, "");
  speculating_ = false;
  mode_ = Mode::Exact;
}

void FpuSession::ClearPending(uint16_t up) {
  ClearFlags(up);  // fnstenv does not wait, and masks everything before fldenv loads the word back
  pending_ |= up;
}

void FpuSession::FailPending() const {
  // The flag is the host's, not an operation's: the fault is its own, the
  // reason says so.
  TakeFailureExit(exit_, FpuFaultCode(pending_ & -pending_), "floating-point exception left pending by the host");
}

void FpuSession::Mask() const { x87::LoadControlWord(callerCw_ | x87::kExceptionMasks); }

void FpuSession::Unmask() const {
  if (!endChecked_) DropPendingFlags();
  x87::LoadControlWord(callerCw_);
}

void FpuSession::CheckFlags() const {
  uint16_t raised = x87::StatusWord() & unmasked_;
  if (raised) RaiseFault(raised);
}

void FpuSession::CheckExtended(Extended r) const {
  CheckFlags();
  if ((unmasked_ & x87::kUnderflow) && IsTinyExtended(r)) RaiseFault(x87::kUnderflow);
}

void FpuSession::CheckStored(uint64_t bits) const {
  CheckFlags();
  if ((unmasked_ & x87::kUnderflow) && IsTinyStored(bits)) RaiseFault(x87::kUnderflow);
}

void FpuSession::RaiseFault(uint16_t raised) const {
  // Clear every unmasked flag that is up, so that loading the caller's word
  // at the end of the session leaves nothing pending; masked flags stay.
  ClearFlags(x87::StatusWord() & unmasked_);
  Fault(FpuFaultCode(raised & -raised));  // the lowest bit is the first in order
}

void FpuSession::Fault(uint8_t code) const { TakeFailureExit(exit_, code, ErrorMessage(code)); }

Extended FpuSession::TruncToIntegral(Extended x) const {
  uint16_t cw = x87::ControlWord();
  uint16_t truncating = (cw & ~x87::kRoundingControl) | x87::kRoundTowardZero;
  if (mode_ == Mode::Guarded) return x87::guarded::TruncToIntegral(x, truncating, cw, Guard());
  x87::LoadControlWord(truncating);
  Extended r = x87::RoundToIntegral(x);
  x87::LoadControlWord(cw);
  if (mode_ == Mode::Exact) CheckExtended(r);
  return r;
}

int64_t FpuSession::TruncToInt64(Extended x) const {
  uint16_t cw = x87::ControlWord();
  uint16_t truncating = (cw & ~x87::kRoundingControl) | x87::kRoundTowardZero;
  if (mode_ == Mode::Guarded) return x87::guarded::TruncToInt64(x, truncating, cw, Guard());
  x87::LoadControlWord(truncating);
  int64_t n = x87::StoreInt64(x);
  x87::LoadControlWord(cw);
  Check();
  return n;
}

}  // namespace zemath

// Entered from a guard with a flag up that the caller's word unmasks, and
// possibly with the register stack as a faulting instruction left it. Every
// waiting x87 instruction would trap now, so the status is read and the flags
// cleared before anything else; then one environment load puts back the
// caller's word, the flags it masks as they were read, and an empty stack,
// and the evaluation ends with the fault of the first unmasked flag.
void zemath_guard_failed(const zemath::FpuSession* session) {
  using namespace zemath;
  uint16_t status;
  asm volatile("fnstsw %0\n\tfnclex" : "=a"(status));
  x87::Environment env{};
  env.ControlWord = session->callerCw_;
  env.StatusWord = status & x87::kExceptionMasks & ~session->unmasked_;
  env.Rest[0] = 0xFF;  // the tag word: every register empty
  env.Rest[1] = 0xFF;
  x87::LoadEnvironment(env);
  uint16_t raised = status & session->unmasked_;
  session->Fault(FpuFaultCode(raised & -raised));  // the lowest bit is the first in order
}
