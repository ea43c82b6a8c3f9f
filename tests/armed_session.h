// FPU sessions outside the calculate handler: a failure exit set where the
// session is made, so that a fault of the code under test comes back as its
// code and reason, as an evaluation's failure comes back to the handler.
#pragma once

#include "platform/failure.h"
#include "platform/fpu.h"

namespace zemath::test {

// What code run under an armed session came to.
struct Armed {
  int code = -1;  // -1 when the code returned; otherwise the failure's (0: stopped for a replay)
  const char* reason = "";
  bool Failed() const { return code >= 0; }
};

// Runs body(fpu) under a new session in the given mode whose exit is set
// here. The session lives in this frame, so it ends as it does after a
// failure in the handler: the caller's word loaded back, nothing pending.
template <class Body>
[[gnu::noinline]] Armed RunArmed(Body&& body, FpuModeRequest mode = FpuModeRequest::ExactOnly,
                                 size_t textLength = FpuSession::kUnknownLength) {
  FailureExit exit;
  FpuSession fpu(exit, mode, textLength);
  if (ZE_SET_FAILURE_EXIT(exit) == 0) {
    body(fpu);
    return {};
  }
  return {exit.code, exit.reason};
}

// The exit of a session whose code is not expected to fail: taking it
// jumps nowhere and ends the test program, which no test can miss.
inline FailureExit& NoFailureExpected() {
  static thread_local FailureExit exit{};
  return exit;
}

}  // namespace zemath::test
