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

#ifdef _WIN32
// Runs an export's body: the SEH code for the C++ exception it threw, or 0
// when it returned normally.
template <class Body>
DWORD RunCaught(Body&& body) {
  try {
    body();
    return 0;
  } catch (const std::bad_alloc&) {
    return ZEMATH_EXCEPTION_NO_MEMORY;
  } catch (...) {
    return ZEMATH_EXCEPTION_INTERNAL;
  }
}
#endif

// Runs an export's body. On Windows the SEH exception is raised after the
// catch has ended, so the C++ exception object is already gone when it leaves
// the library.
template <class Body>
void RunExport(Body&& body) {
#ifdef _WIN32
  if (DWORD code = RunCaught(body)) RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
  body();
#endif
}

}  // namespace zemath
