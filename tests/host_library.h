// The built library as the host tests load it: at run time from the build
// directory through the host kit, once per process. ZEMATH_LIBRARY_RELPATH is
// the library's path relative to the test binary.
#pragma once

#include "host/library.h"

namespace zemath::test {

inline const host::Library& Lib() {
  static const host::Library lib = host::LoadLibraryFile(host::ExecutableDirectory() + ZEMATH_LIBRARY_RELPATH);
  return lib;
}

}  // namespace zemath::test
