// The failure exit of an evaluation. Every failure inside an evaluation (a
// syntax error, missing data, a numeric fault, exhausted memory) ends it with
// a jump back to the exit that the calculate handler set where the
// evaluation starts, carrying an error code and a constant reason text.
// Nothing is thrown, so a failure needs neither the unwinder nor the C++
// runtime's per-thread exception data, which a library loaded at run time
// may have to allocate at the worst moment.
//
// The jump rule, which every file whose frames a jump can pass points to:
//   - The exit is taken only by TakeFailureExit, which FailSyntax and
//     FailNoData (calc/failing.h), the FPU session's faults and its stop of a
//     speculating run (platform/fpu.h), and the token text's exhausted memory
//     (calc/token_text.h) call; everything else fails through one of those.
//   - No jump ever crosses a host frame. Each exit belongs to one evaluation:
//     it is set by that evaluation's calculate handler and held in the
//     evaluation, and host code that starts a nested evaluation (a link
//     handler sending a request) reaches a handler that sets an exit of its
//     own. Host code runs only inside an FpuSession::HostCall, and nothing
//     jumps while one is open: the check that may stop a speculating run
//     comes before the host code starts, and a flag that the host code left
//     up fails only after the call's scope has closed.
//   - Hence the frames a jump passes are the evaluation's own, between the
//     handler and the failure, and none of them owns anything: a frame that
//     owns something (a TData fired or fetched through a link, a HostCall
//     that puts the word back) lives only around host code, where no jump is
//     taken. What must outlive a failure is kept in the evaluation, which
//     the handler ends after the jump.
#pragma once

#include <csetjmp>
#include <cstdint>

namespace zemath {

// The code of an exit that is not a failure: a speculating run stopped
// before a call out of the element, to be run again in the exact mode.
inline constexpr uint8_t kStoppedForReplay = 0;

// The jump itself. GCC's builtin pair saves only what the jump needs;
// clang's does not restore a frame's base register (which a sanitizer build
// needs), so there the C library's pair is used.
#ifdef __clang__
using FailureJumpBuffer = std::jmp_buf;
#define ZE_SET_FAILURE_JUMP(buffer) setjmp(buffer)
#define ZE_TAKE_FAILURE_JUMP(buffer) std::longjmp(buffer, 1)
#else
using FailureJumpBuffer = void* [5];
#define ZE_SET_FAILURE_JUMP(buffer) __builtin_setjmp(buffer)
#define ZE_TAKE_FAILURE_JUMP(buffer) __builtin_longjmp(buffer, 1)
#endif

struct FailureExit {
  FailureJumpBuffer jump;
  uint8_t code;        // the error object's code, or kStoppedForReplay
  const char* reason;  // a constant text, never null once the exit is taken
};

// Sets the jump target of a FailureExit where the evaluation starts: 0 when
// set, 1 when a failure has jumped back.
#define ZE_SET_FAILURE_EXIT(exit) ZE_SET_FAILURE_JUMP((exit).jump)

// Records code and reason in exit and jumps back to where it was set.
[[noreturn]] void TakeFailureExit(FailureExit& exit, uint8_t code, const char* reason);

}  // namespace zemath
