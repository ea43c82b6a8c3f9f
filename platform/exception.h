// The error object of the library: an 8-bit code and a message text.
// Raising one abandons the current evaluation at once; the expression
// element's calculate handler is the only place that catches it.
#pragma once

#include <cstdint>

namespace zemath {

class Exception {
 public:
  constexpr Exception(uint8_t code, const char* message) : code_(code), message_(message) {}
  uint8_t Code() const { return code_; }
  const char* Message() const { return message_; }

 private:
  uint8_t code_;
  const char* message_;  // a constant text, never freed
};

inline constexpr uint8_t errIntegerDivide = 6;
inline constexpr uint8_t errRangeCheck = 7;
inline constexpr uint8_t errNoData = 10;
inline constexpr uint8_t errInvalidOp = 11;
inline constexpr uint8_t errZeroDivide = 12;
inline constexpr uint8_t errOverflow = 13;
inline constexpr uint8_t errUnderflow = 14;
inline constexpr uint8_t errSyntax = 34;

[[noreturn]] void RaiseSyntaxError();
[[noreturn]] void RaiseNoData();
[[noreturn]] void RaiseRangeCheck();
[[noreturn]] void RaiseIntegerDivideByZero();
// The error object of an x87 exception flag (one of x87::kInvalid ...).
[[noreturn]] void RaiseFpuFault(uint16_t flag);

// Not an error: a speculating evaluation that must be run again exactly
// (fpu.h), stopped before a call out of the element. Caught where the
// evaluation starts.
class SpeculationStop {};
[[noreturn]] void RaiseSpeculationStop();

}  // namespace zemath
