// The message for a library file the system has just refused to load, with
// the system's own reason: dlerror() on Linux, the message text of
// GetLastError() on Windows (a bare code such as 126 tells a user nothing).
#pragma once

#include <string>

namespace zemath::host {

// "cannot load PATH: REASON"; on Windows "... (error N)" follows. Call it
// right after the failed dlopen or LoadLibraryA, before anything else that
// may set the thread's last error.
std::string LoadFailure(const std::string& path);

}  // namespace zemath::host
