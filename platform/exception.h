// The error object of the library: an 8-bit code and a message text. Inside
// an evaluation a failure does not throw it: it jumps back to where the
// calculate handler started the evaluation, with the code
// (platform/failure.h). Outside one (a setting), raising one throws it.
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
inline constexpr uint8_t errOutOfMemory = 203;

// The message of an error code, as its error object carries it.
const char* ErrorMessage(uint8_t code);
// The error object of code, thrown.
[[noreturn]] void RaiseError(uint8_t code);
// The error code of an x87 exception flag (one of x87::kInvalid ...).
uint8_t FpuFaultCode(uint16_t flag);

[[noreturn]] void RaiseRangeCheck();

}  // namespace zemath
