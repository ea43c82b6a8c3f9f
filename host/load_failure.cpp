// Both targets' texts for a failed load. Windows: FormatMessageA without its
// insert handling, which would read arguments for a "%1" that names the file.

#include "host/load_failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zemath::host {

#ifdef _WIN32
std::string LoadFailure(const std::string& path) {
  DWORD code = GetLastError();
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  // System messages end with CR LF; some name the file as "%1".
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  std::string reason(text, n);
  for (size_t at = reason.find("%1"); at != std::string::npos; at = reason.find("%1", at + path.size()))
    reason.replace(at, 2, path);
  return "cannot load " + path + (reason.empty() ? "" : ": " + reason) + " (error " + std::to_string(code) + ")";
}
#else
std::string LoadFailure(const std::string& path) {
  // dlerror's text names the file and what is wrong with it.
  const char* reason = dlerror();
  return "cannot load " + (reason ? std::string(reason) : path);
}
#endif

}  // namespace zemath::host
