// Raising the library's error objects.
#include "platform/exception.h"

namespace zemath {

void RaiseError(uint8_t code) { throw Exception(code, ErrorMessage(code)); }

void RaiseRangeCheck() { RaiseError(errRangeCheck); }

}  // namespace zemath
