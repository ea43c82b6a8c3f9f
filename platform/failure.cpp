// The jump of a failure back to its evaluation's exit.
#include "platform/failure.h"

namespace zemath {

void TakeFailureExit(FailureExit& exit, uint8_t code, const char* reason) {
  exit.code = code;
  exit.reason = reason;
  ZE_TAKE_FAILURE_JUMP(exit.jump);
}

}  // namespace zemath
