// The file version a loaded zemath library carries: its RT_VERSION resource
// on Windows, its "zemath" ELF note on Linux.
#pragma once

#include <string>

namespace zecalc {

// The file version of the library at path as "a.b.c.d", or false with a
// message when it cannot be loaded or carries none.
bool LibraryFileVersion(const std::string& path, std::string& version, std::string& error);

}  // namespace zecalc
