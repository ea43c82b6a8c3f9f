// The jump of a failure back to its evaluation's exit.
#include "platform/failure.h"

namespace zemath {

void TakeFailureExit(FailureExit& exit, uint8_t code, const char* reason) {
  exit.code = code;
  exit.reason = reason;
#ifdef __clang__
  std::longjmp(exit.jump, 1);
#else
  __builtin_longjmp(exit.jump, 1);
#endif
}

}  // namespace zemath
