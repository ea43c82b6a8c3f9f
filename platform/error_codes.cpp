// The messages of the error codes, and the mapping of processor faults to
// codes.
#include "platform/error_codes.h"

#include "platform/x87.h"

namespace zemath {

const char* ErrorMessage(uint8_t code) {
  switch (code) {
    case errIntegerDivide: return "Division by zero";
    case errRangeCheck: return "Range check error";
    case errInvalidOp: return "Invalid floating point operation";
    case errZeroDivide: return "Division by zero";
    case errOverflow: return "Floating point overflow";
    case errUnderflow: return "Floating point underflow";
    case errOutOfMemory: return "Out of memory";
    default: return "";  // a syntax error, missing data
  }
}

uint8_t FpuFaultCode(uint16_t flag) {
  switch (flag) {
    case x87::kZeroDivide: return errZeroDivide;
    case x87::kOverflow: return errOverflow;
    case x87::kUnderflow:
    case x87::kDenormal: return errUnderflow;
    default: return errInvalidOp;  // invalid operation, stack fault, precision
  }
}

}  // namespace zemath
