// Raising the library's error objects, and the mapping of processor faults to
// codes and messages.
#include "platform/exception.h"

#include "platform/x87.h"

namespace zemath {

void RaiseSyntaxError() { throw Exception(errSyntax, ""); }
void RaiseNoData() { throw Exception(errNoData, ""); }
void RaiseRangeCheck() { throw Exception(errRangeCheck, "Range check error"); }
void RaiseIntegerDivideByZero() { throw Exception(errIntegerDivide, "Division by zero"); }

void RaiseSpeculationStop() { throw SpeculationStop(); }

void RaiseFpuFault(uint16_t flag) {
  switch (flag) {
    case x87::kZeroDivide:
      throw Exception(errZeroDivide, "Division by zero");
    case x87::kOverflow:
      throw Exception(errOverflow, "Floating point overflow");
    case x87::kUnderflow:
    case x87::kDenormal:
      throw Exception(errUnderflow, "Floating point underflow");
    default:  // invalid operation, stack fault, precision
      throw Exception(errInvalidOp, "Invalid floating point operation");
  }
}

}  // namespace zemath
