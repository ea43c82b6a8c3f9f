// How the library's own C++ exceptions leave an export. On Linux they pass as
// they are: the library shares the system's C++ runtime with its host. On
// Windows the library carries its own runtime and unwinder, so a C++
// exception cannot unwind into the host; there it becomes an SEH exception
// with the library's code (see include/zemath.h). Nothing else is caught:
// SEH exceptions from host procedures and faults pass through untouched.
#pragma once

#include "zemath.h"

#ifdef _WIN32
#include <windows.h>

#include <new>
#endif

namespace zemath {

// Runs an export's body.
template <class Body>
void RunExport(Body&& body) {
#ifdef _WIN32
  DWORD code;
  try {
    body();
    return;
  } catch (const std::bad_alloc&) {
    code = ZEMATH_EXCEPTION_NO_MEMORY;
  } catch (...) {
    code = ZEMATH_EXCEPTION_INTERNAL;
  }
  // Raised after the catch block has ended, so the C++ exception object is
  // already gone when the SEH exception leaves the library.
  RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
  body();
#endif
}

}  // namespace zemath
