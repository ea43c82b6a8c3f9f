// The error codes of the library, one list: the codes of its error objects,
// each with the message its error object carries, and the two codes that a
// failure with no error object of the library's reports in the error
// details. The processor's faults map onto them here too.
#pragma once

#include <cstdint>

#include "zemath.h"  // the host-visible codes, checked below

namespace zemath {

inline constexpr uint8_t errIntegerDivide = 6;  // "Division by zero": 64-bit integer division
inline constexpr uint8_t errRangeCheck = 7;     // "Range check error": a negative argument count
inline constexpr uint8_t errNoData = 10;        // missing data; the message is empty
inline constexpr uint8_t errInvalidOp = 11;     // "Invalid floating point operation"
inline constexpr uint8_t errZeroDivide = 12;    // "Division by zero": an x87 zero-divide
inline constexpr uint8_t errOverflow = 13;      // "Floating point overflow"
inline constexpr uint8_t errUnderflow = 14;     // "Floating point underflow"
inline constexpr uint8_t errSyntax = 34;        // the syntax error; the message is empty
inline constexpr uint8_t errOutOfMemory = 203;  // "Out of memory"
// An exception of any other type from host code (a link handler), and a
// request refused because it came from inside the element's own evaluation.
inline constexpr uint8_t errHostException = 240;
inline constexpr uint8_t errRefusedRequest = 241;
static_assert(errHostException == ZEMATH_CODE_HOST_EXCEPTION && errRefusedRequest == ZEMATH_CODE_REFUSED_REQUEST,
              "the codes that hosts read in the error details");

// The message of an error code, as its error object carries it: the texts
// beside the codes above, "" for any other code.
const char* ErrorMessage(uint8_t code);
// The error code of an x87 exception flag (one of x87::kInvalid ...).
uint8_t FpuFaultCode(uint16_t flag);

}  // namespace zemath
