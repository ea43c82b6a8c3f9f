// The FPU session: the one place that gives an evaluation the calling thread's
// rounding mode, precision and exception masks. Every operation of the
// evaluation (the grammar, the functions, the literal conversion and the
// numeric helpers alike) goes through it and follows its mode; what a raised
// flag means is decided by the caller's masks: the first flag the caller
// unmasks (in the order invalid, denormal, zero-divide, overflow, underflow,
// precision) ends the evaluation with the matching error object, and a flag
// the caller masks simply stays set. When the session ends, the caller's
// control word is as it was and no exception is pending.
//
// The roads, decided when the session starts:
//   - Bare, when the caller's word masks every exception (a C host's
//     0x037F): the instructions alone, since no flag can fail, and the word
//     is never loaded.
//   - Guarded, under a word that unmasks something, for a text of up to
//     kGuardedTextLength bytes, and at any length where the word unmasks
//     underflow, precision or denormal (which a masked unit does not flag
//     reliably: an exact tiny result raises nothing there, and a denormal
//     may be flagged by a move on one road and not on another): the
//     evaluation runs under that word as it stands, with no load of the control word, and
//     each raising instruction is followed in its own statement by a
//     non-waiting status read and a test (platform/x87.h); a flag the word
//     unmasks leaves for the failure road there, before it can trap. The
//     flags the host sees afterwards are the hardware's own under its word,
//     an exact tiny result's underflow included. A guard costs about 3.6 ns.
//   - Masked and speculating, for a long text (longer than
//     kGuardedTextLength) under a word that unmasks nothing beyond invalid,
//     zero-divide and overflow, which a masked unit flags reliably: the word
//     is loaded with every exception masked, the evaluation runs bare, and
//     the flags are read at a few points (before a call out of the element,
//     at the end, on every road that reports a failure). A flag the caller
//     unmasks found up there means the evaluation is run again from the
//     start on the guarded road. The two loads of the word cost 120 to 150
//     ns, less than the guards of a text with many operations.
//   - Exact: masked, with the flags tested after each operation. No request
//     of a host takes it: it stays as the tests' reference for the other
//     roads (FpuModeRequest::ExactOnly), since it computes each flag's
//     meaning by a road of its own. It tests the result itself where
//     underflow is unmasked, since a masked unit does not flag an exact tiny
//     result.
//
// A flag the caller's word unmasks may already be up when the session starts
// (a host that raised it under a masked word, then unmasked it without
// clearing it): any waiting x87 instruction would trap on it. The session
// finds it with the non-waiting status read before its first such
// instruction, clears it, and the evaluation fails with its fault before it
// reads a token. A caller that masks everything pays nothing for this: no
// flag can then be pending.
//
// Host code (a link handler, an accessor entry) runs under the caller's own
// word (HostCall). The word it leaves is the caller's from then on: the
// session decides its mode again (guarded where that word unmasks
// something, bare where it masks everything), and a flag up that the word
// unmasks is cleared and becomes the evaluation's fault. A speculating run
// checks before host code starts and speculates no more, since what has left
// the element cannot be taken back.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/failure.h"
#include "platform/real_bits.h"
#include "platform/x87.h"

namespace zemath {

// What an evaluation asks of its FPU session: the fastest road the caller's
// word and the text allow; or, for the tests that compare the roads with it
// and with each other, the exact mode throughout, or the guarded road
// throughout (under any word).
enum class FpuModeRequest : uint8_t { Fastest, ExactOnly, Guarded };

class FpuSession;

}  // namespace zemath

// The failure road of a guarded instruction (platform/x87.h): clears the
// flags, puts the unit back under the caller's word with an empty register
// stack and the flags the caller masks, and ends the evaluation with the
// fault. Called only from the guard's own statement, with the session's
// address in the one argument register.
extern "C" [[noreturn]] void zemath_guard_failed(const zemath::FpuSession* session)
#ifndef __x86_64__
    __attribute__((regparm(1)))
#endif
#ifndef _WIN32
    __attribute__((visibility("hidden")))
#endif
    __attribute__((used));

namespace zemath {

class FpuSession {
  enum class Mode : uint8_t { Bare, Exact, Guarded };
  static_assert(static_cast<Mode>(FpuModeRequest::Fastest) == Mode::Bare &&
                static_cast<Mode>(FpuModeRequest::ExactOnly) == Mode::Exact &&
                static_cast<Mode>(FpuModeRequest::Guarded) == Mode::Guarded);

 public:
  // The texts up to this length, in bytes, take the guarded road under a
  // word that speculation could serve; longer ones speculate. A guard costs
  // about 3.6 ns (a load of a normal real none), the masking pair of a
  // speculating run 120 to 150 ns, so guards win below about 35 guarded
  // instructions. Measured on the bench's rows (bench/STEPS.md, "Under
  // 0x1332"): sin(%1)^2 + cos(%1)^2 (21 bytes) is 0.75 times the speculating
  // run guarded, the 48-byte max/abs/sqrt/round 0.85 times, and the 127-byte
  // Horner row 1.45 times, a sum of literals 4 times. 32 bytes keeps the
  // worst short text, literals of many digits each (about five guards a
  // digit), within about 1.4 times its speculating run.
  static constexpr size_t kGuardedTextLength = 32;
  // A session told no text length takes its text as a long one.
  static constexpr size_t kUnknownLength = SIZE_MAX;

  // Takes the caller's control word and decides the road (see above): a word
  // that masks every exception (the usual one) is left as it is, and so is
  // one that unmasks something on the guarded road; only a speculating (or
  // exact) session loads the masked word, and the caller's back at its end.
  // Every fault of the session ends the evaluation at exit.
  explicit FpuSession(FailureExit& exit, FpuModeRequest request = FpuModeRequest::ExactOnly,
                      size_t textLength = kUnknownLength)
      : request_(request), exit_(exit) {
    callerCw_ = x87::ControlWord();
    unmasked_ = ~callerCw_ & x87::kExceptionMasks;
    if (!unmasked_) {
      mode_ = MaskedWordMode();
      return;
    }
    bool guarded =
        request == FpuModeRequest::Guarded ||
        (request == FpuModeRequest::Fastest && ((unmasked_ & ~kSpeculable) != 0 || textLength <= kGuardedTextLength));
    uint16_t status = TakeUnmaskingWord(guarded);
    if (guarded || request == FpuModeRequest::ExactOnly) return;
    mode_ = Mode::Bare;
    speculating_ = true;
    startFlags_ = status & kFlagBits;
  }
  // Loads the caller's control word back, with no exception pending.
  ~FpuSession() {
    if (masked_) Unmask();
  }
  FpuSession(const FpuSession&) = delete;
  FpuSession& operator=(const FpuSession&) = delete;

  uint16_t CallerControlWord() const { return callerCw_; }

  // Ends the evaluation with the numeric fault of code (a processor fault:
  // the integer division by zero, or the code of an x87 flag), its message
  // as the reason.
  [[noreturn]] void Fault(uint8_t code) const;
  // Ends the evaluation with the fault of a flag that the caller's word
  // unmasked while it was up: one the host left pending when the session
  // started, or one up when a host call came back. Nothing when there was
  // none, which is one test.
  void FailOnPendingFlag() const {
    if (pending_) FailPending();
  }

  // True while the session runs bare with a flag the caller unmasks.
  bool Speculating() const { return speculating_; }
  // True when the speculating session finds a flag up that the caller
  // unmasks: the evaluation must be run again on the guarded road. False in
  // any other mode. The session's last x87 work when it gives false: a
  // speculating session that found nothing up then ends without reading the
  // flags again.
  // speed (step 22): one status read at the end of a speculating run.
  bool SpeculationFailed() {
    if (!speculating_) return false;
    if (x87::StatusWord() & unmasked_) return true;
    endChecked_ = true;
    return false;
  }
  // Puts the exception flags back as they were when the session started,
  // before the evaluation runs again.
  void Rewind() const;
  // In the exact mode, raises the fault of the first flag the caller
  // unmasks, if any is up.
  void Check() const {
    if (mode_ == Mode::Exact) CheckFlags();
  }

  // Each operation in the session's mode: bare, the instruction alone; guarded,
  // the instruction with its guard; exact, the instruction, then its check. An
  // operation with an extended result is checked with the result itself: with
  // underflow unmasked, the hardware would also fault on an exact tiny result,
  // which a masked operation does not flag.
#define ZE_FPU_OPERATION(call, guardedCall) \
  if (mode_ == Mode::Bare) [[likely]]       \
    return x87::call;                       \
  if (mode_ == Mode::Guarded) return x87::guarded::guardedCall;
  Extended Add(Extended a, Extended b) const {
    ZE_FPU_OPERATION(Add(a, b), Add(a, b, Guard()))
    return CheckedExtended(x87::Add(a, b));
  }
  Extended Sub(Extended a, Extended b) const {
    ZE_FPU_OPERATION(Sub(a, b), Sub(a, b, Guard()))
    return CheckedExtended(x87::Sub(a, b));
  }
  Extended Mul(Extended a, Extended b) const {
    ZE_FPU_OPERATION(Mul(a, b), Mul(a, b, Guard()))
    return CheckedExtended(x87::Mul(a, b));
  }
  Extended Div(Extended a, Extended b) const {
    ZE_FPU_OPERATION(Div(a, b), Div(a, b, Guard()))
    return CheckedExtended(x87::Div(a, b));
  }
  Extended Sqrt(Extended x) const {
    ZE_FPU_OPERATION(Sqrt(x), Sqrt(x, Guard()))
    return CheckedExtended(x87::Sqrt(x));
  }
  Extended Sin(Extended x) const {
    ZE_FPU_OPERATION(Sin(x), Sin(x, Guard()))
    return CheckedExtended(x87::Sin(x));
  }
  Extended Cos(Extended x) const {
    ZE_FPU_OPERATION(Cos(x), Cos(x, Guard()))
    return CheckedExtended(x87::Cos(x));
  }
  Extended Tan(Extended x) const {
    ZE_FPU_OPERATION(Tan(x), Tan(x, Guard()))
    return CheckedExtended(x87::Tan(x));
  }
  Extended Yl2x(Extended y, Extended x) const {
    ZE_FPU_OPERATION(Yl2x(y, x), Yl2x(y, x, Guard()))
    return CheckedExtended(x87::Yl2x(y, x));
  }
  Extended Atan2(Extended y, Extended x) const {
    ZE_FPU_OPERATION(Atan2(y, x), Atan2(y, x, Guard()))
    return CheckedExtended(x87::Atan2(y, x));
  }
  Extended F2xm1(Extended x) const {
    ZE_FPU_OPERATION(F2xm1(x), F2xm1(x, Guard()))
    return CheckedExtended(x87::F2xm1(x));
  }
  Extended Scale(Extended x, Extended n) const {
    ZE_FPU_OPERATION(Scale(x, n), Scale(x, n, Guard()))
    return CheckedExtended(x87::Scale(x, n));
  }
  Extended RoundToIntegral(Extended x) const {
    ZE_FPU_OPERATION(RoundToIntegral(x), RoundToIntegral(x, Guard()))
    return CheckedExtended(x87::RoundToIntegral(x));
  }
  // x rounded toward zero to an integral value, whatever the rounding mode.
  Extended TruncToIntegral(Extended x) const;
  x87::Order CompareOrdered(Extended a, Extended b) const {
    ZE_FPU_OPERATION(CompareOrdered(a, b), CompareOrdered(a, b, Guard()))
    x87::Order o = x87::CompareOrdered(a, b);
    CheckFlags();
    return o;
  }
  x87::Order CompareUnordered(Extended a, Extended b) const {
    ZE_FPU_OPERATION(CompareUnordered(a, b), CompareUnordered(a, b, Guard()))
    x87::Order o = x87::CompareUnordered(a, b);
    CheckFlags();
    return o;
  }

  // Loads a stored real into the extended format (a load can raise invalid or
  // denormal).
  Extended Load(const double& d) const {
    ZE_FPU_OPERATION(LoadReal(d), LoadReal(d, Guard()))
    Extended r = x87::LoadReal(d);
    CheckFlags();
    return r;
  }
  // The one rounding of an extended value to a 64-bit stored real, written
  // straight into dst: a double returned by value may be moved again through
  // the FPU (fldl/fstpl), which flags a denormal.
  void Store(Extended x, double& dst) const {
    ZE_FPU_OPERATION(StoreReal(x, dst), StoreReal(x, dst, Guard()))
    x87::StoreReal(x, dst);
    CheckStored(RealBits(dst));
  }
  // The integer store in the current rounding mode; out of range or NaN is an
  // invalid operation, giving -2^63 where masked.
  int64_t StoreInt64(Extended x) const {
    ZE_FPU_OPERATION(StoreInt64(x), StoreInt64(x, Guard()))
    int64_t n = x87::StoreInt64(x);
    CheckFlags();
    return n;
  }
#undef ZE_FPU_OPERATION
  // The integer store rounding toward zero, whatever the rounding mode.
  int64_t TruncToInt64(Extended x) const;

  // The operations again, as three sets for the steps that run many of them
  // in a row (the digits of a literal, the terms of a sum): the bare
  // instructions, the guarded ones and the session's exact ones. WithOps runs
  // such steps with the set of the session's mode, chosen once for the whole
  // run of steps instead of tested at each operation.
  // speed (steps 3 and 4): the sets and WithOps.
  struct BareOps {
    static Extended Add(Extended a, Extended b) { return x87::Add(a, b); }
    static Extended Sub(Extended a, Extended b) { return x87::Sub(a, b); }
    static Extended Mul(Extended a, Extended b) { return x87::Mul(a, b); }
    static Extended Load(const double& d) { return x87::LoadReal(d); }
    static void Store(Extended x, double& d) { x87::StoreReal(x, d); }
  };
  struct GuardedOps {
    x87::Guard guard;
    Extended Add(Extended a, Extended b) const { return x87::guarded::Add(a, b, guard); }
    Extended Sub(Extended a, Extended b) const { return x87::guarded::Sub(a, b, guard); }
    Extended Mul(Extended a, Extended b) const { return x87::guarded::Mul(a, b, guard); }
    Extended Load(const double& d) const { return x87::guarded::LoadReal(d, guard); }
    void Store(Extended x, double& d) const { x87::guarded::StoreReal(x, d, guard); }
  };
  struct ExactOps {
    const FpuSession& fpu;
    Extended Add(Extended a, Extended b) const { return fpu.Add(a, b); }
    Extended Sub(Extended a, Extended b) const { return fpu.Sub(a, b); }
    Extended Mul(Extended a, Extended b) const { return fpu.Mul(a, b); }
    Extended Load(const double& d) const { return fpu.Load(d); }
    void Store(Extended x, double& d) const { fpu.Store(x, d); }
  };
  template <class Steps>
  [[gnu::always_inline]] void WithOps(Steps steps) const {
    if (mode_ == Mode::Bare)
      steps(BareOps{});
    else if (mode_ == Mode::Guarded)
      steps(GuardedOps{Guard()});
    else
      steps(ExactOps{*this});
  }

  // While alive, host code (a link handler, an accessor entry) runs under the
  // caller's own control word; a speculating session checks first and is
  // exact from then on. Afterwards the session masks again, taking the
  // control word the host code left as the caller's settings from then on;
  // a flag up that this word unmasks is cleared and kept for
  // FailOnPendingFlag, since a destructor may run while host code's own
  // exception passes and must not jump. CallHost is the road that checks.
  class HostCall {
   public:
    explicit HostCall(FpuSession& s) : s_(s) {
      if (s_.speculating_) s_.EndSpeculation();
      if (s_.masked_) s_.Unmask();
    }
    ~HostCall() { s_.Resume(); }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

   private:
    FpuSession& s_;
  };
  // Runs host code under a HostCall, then fails with the fault of a flag the
  // word it left unmasks, if one was up.
  template <class HostCode>
  void CallHost(HostCode code) {
    {
      HostCall call(*this);
      code();
    }
    FailOnPendingFlag();
  }

 private:
  // Clears any flag the caller unmasks before its word is loaded, so that
  // nothing is left pending for the host. Every checked operation has already
  // turned such a flag into a fault; one can only be left over from an x87
  // instruction the compiler emitted (a double moved through st(0) flags a
  // denormal), which is no fault of the evaluation.
  void DropPendingFlags() const;
  // The caller-unmasked flags a masked unit flags reliably.
  static constexpr uint16_t kSpeculable = x87::kInvalid | x87::kZeroDivide | x87::kOverflow;
  // Status bits 0 to 7: the six exception flags, stack fault and summary.
  static constexpr uint16_t kFlagBits = 0x00FF;

  // Before a call out: a flag already up stops the speculating run (to be
  // run again on the guarded road); otherwise the run goes on exact until
  // the host code's word is taken (Resume), and guarded from then on.
  void EndSpeculation();

  // Takes the loaded control word as the caller's after host code has run,
  // and decides the mode: no speculation once host code has run, so the
  // guarded road under a word that unmasks something, but where the exact
  // mode was asked for.
  void Resume() {
    callerCw_ = x87::ControlWord();
    unmasked_ = ~callerCw_ & x87::kExceptionMasks;
    masked_ = false;
    if (!unmasked_) {
      mode_ = MaskedWordMode();
      return;
    }
    TakeUnmaskingWord(request_ != FpuModeRequest::ExactOnly);
  }
  // For a caller's word that unmasks something: clears a flag it unmasks that
  // is up, then runs guarded under that word, or masks every exception and
  // runs exact (until a speculating session says otherwise). The status is read without waiting before anything else,
  // since such a flag may be pending; it is given back as it stands once none
  // is up, so that a speculating session starts from it without reading it
  // again.
  // speed (step 22): one status read at the start of a session.
  uint16_t TakeUnmaskingWord(bool guarded) {
    uint16_t status = x87::StatusWord();
    if (uint16_t up = status & unmasked_) {
      ClearPending(up);
      status = x87::StatusWord();
    }
    if (guarded) {
      mode_ = Mode::Guarded;
    } else {
      Mask();
      masked_ = true;
      mode_ = Mode::Exact;
    }
    return status;
  }
  // The mode under a word that masks every exception: bare, unless the
  // evaluation asked for another one. The guarded road asked for runs
  // guarded here too, its guards testing no flag: the tests compare it with
  // the bare road, and the instruction counts, under a tool that models no
  // control word, count it.
  // speed: a request's value is its mode's.
  Mode MaskedWordMode() const { return static_cast<Mode>(request_); }
  x87::Guard Guard() const { return {this, &unmasked_}; }
  friend void ::zemath_guard_failed(const FpuSession* session);
  // Clears the caller-unmasked flags up (and so the pending exception) and
  // keeps them for FailOnPendingFlag.
  void ClearPending(uint16_t up);
  [[noreturn]] void FailPending() const;
  void Mask() const;
  // Clears what the caller unmasks and loads the caller's word.
  void Unmask() const;
  void CheckFlags() const;
  Extended CheckedExtended(Extended r) const {
    CheckExtended(r);
    return r;
  }
  void CheckExtended(Extended r) const;
  void CheckStored(uint64_t bits) const;
  [[noreturn]] void RaiseFault(uint16_t flags) const;

  uint16_t callerCw_;
  uint16_t unmasked_;         // exception flags the caller's word does not mask
  Mode mode_;                 // what each operation does
  FpuModeRequest request_;    // what the evaluation asked for
  bool masked_ = false;       // the session loaded the masked word: the caller's goes back at its end
  bool speculating_ = false;  // bare while the caller unmasks a flag
  uint16_t startFlags_;       // status bits 0 to 7 when a speculating session started
  uint16_t pending_ = 0;      // caller-unmasked flags found up and cleared, not yet failed on
  bool endChecked_ = false;   // SpeculationFailed found nothing up: the end need not look again
  FailureExit& exit_;         // where every failure of the evaluation lands
};

}  // namespace zemath
