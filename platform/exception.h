// The error object of the library: an error code (platform/error_codes.h)
// and its message text, thrown. Inside an evaluation nothing is thrown: a
// failure jumps back to where the calculate handler started the evaluation,
// with the code (platform/failure.h). The object stays for the two places
// where an error is thrown all the same: a setting that refuses its value
// (SetArgCount's range check), and a link handler that raises the library's
// error object, which the calculate handler reports with the object's code
// and kind (a syntax error is kind 0).
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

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

// The error object of code, with its message, thrown.
[[noreturn]] void RaiseError(uint8_t code);
[[noreturn]] void RaiseRangeCheck();

}  // namespace zemath
