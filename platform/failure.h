// The failure exit of an evaluation. Every failure inside an evaluation (a
// syntax error, missing data, a numeric fault, exhausted memory) ends it with
// a jump back to the exit that the calculate handler set where the
// evaluation starts, carrying an error code and a constant reason text.
// Nothing is thrown, so a failure needs neither the unwinder nor the C++
// runtime's per-thread exception data, which a library loaded at run time
// may have to allocate at the worst moment.
//
// The jump rule, which every file whose frames a failure can pass repeats in
// its first lines: a frame between the exit and the failure owns nothing (no
// destructor that frees or restores anything is skipped); what must outlive
// a failure is kept in the evaluation; and a call into host code ends
// speculation first, so no host frame is ever jumped past.
#pragma once

#include <csetjmp>
#include <cstdint>

namespace zemath {

// The code of an exit that is not a failure: a speculating run stopped
// before a call out of the element, to be run again in the exact mode.
inline constexpr uint8_t kStoppedForReplay = 0;

struct FailureExit {
#ifdef __clang__
  std::jmp_buf jump;
#else
  void* jump[5];
#endif
  uint8_t code;        // the error object's code, or kStoppedForReplay
  const char* reason;  // a constant text, never null once the exit is taken
};

// Sets the jump target of a FailureExit where the evaluation starts: 0 when
// set, 1 when a failure has jumped back. GCC's builtin saves only what the
// jump needs; clang's does not restore a frame's base register (which a
// sanitizer build needs), so there the C library's is used.
#ifdef __clang__
#define ZE_SET_FAILURE_EXIT(exit) setjmp((exit).jump)
#else
#define ZE_SET_FAILURE_EXIT(exit) __builtin_setjmp((exit).jump)
#endif

// Records code and reason in exit and jumps back to where it was set.
[[noreturn]] void TakeFailureExit(FailureExit& exit, uint8_t code, const char* reason);

}  // namespace zemath
