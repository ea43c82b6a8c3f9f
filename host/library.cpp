// Run-time loading for both targets. The exports carry their plain names (no
// "@n" decoration), so one table of names serves dlsym and GetProcAddress.

#include "host/library.h"

#include "host/load_failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstring>

namespace zemath::host {

namespace {

#ifdef _WIN32
using Module = HMODULE;
constexpr char kSeparators[] = "\\/";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ExecutablePath() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

Module Open(const std::string& path, std::string& error) {
  // No "cannot find" dialog box: a missing library is an ordinary failure.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  Module m = LoadLibraryA(path.c_str());
  if (!m) error = LoadFailure(path);
  return m;
}

void* Symbol(Module m, const char* name) { return reinterpret_cast<void*>(GetProcAddress(m, name)); }

void Close(void* m) { FreeLibrary(static_cast<Module>(m)); }
#else
using Module = void*;
constexpr char kSeparators[] = "/";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 && n < static_cast<ssize_t>(sizeof buf) ? std::string(buf, n) : std::string();
}

Module Open(const std::string& path, std::string& error) {
  Module m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) error = LoadFailure(path);
  return m;
}

void* Symbol(Module m, const char* name) { return dlsym(m, name); }

void Close(void* m) { dlclose(m); }
#endif

}  // namespace

#ifdef _WIN32
const char kLibraryFileName[] = "zemath.dll";
#else
const char kLibraryFileName[] = "libzemath.so.1";  // the SONAME: what a host of this major version loads
#endif

std::string ExecutableDirectory() {
  std::string exe = ExecutablePath();
  size_t slash = exe.find_last_of(kSeparators);
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string DefaultLibraryPath() {
  std::string beside = ExecutableDirectory() + kLibraryFileName;
  // An installed host: bin/<host> and lib/<library>.
  std::string installed = ExecutableDirectory() + "../lib/" + kLibraryFileName;
  return Exists(beside) || !Exists(installed) ? beside : installed;
}

Library LoadLibraryFile(const std::string& path, Exports required) {
  Library lib;
  Module m = Open(path, lib.error);
  if (!m) return lib;
  lib.module = m;
  // Each slot is one of lib's function pointers, all of pointer size.
  const struct {
    const char* name;
    void* slot;
  } kEntries[] = {
      {"DllInit", &lib.DllInit},
      {"doWork", &lib.doWork},
      {"GetVar", &lib.GetVar},
      {"_ze_DllInit", &lib.zeDllInit},
      {"_ze_doWork", &lib.zeDoWork},
      {"_ze_GetVar", &lib.zeGetVar},
      {"_ze_PointsInfo", &lib.zePointsInfo},
      {"_ze_Icon", &lib.zeIcon},
      {"zeErrorInfo", &lib.zeErrorInfo},
  };
  for (const auto& entry : kEntries) {
    void* p = Symbol(m, entry.name);
    if (!p && entry.slot == &lib.zeErrorInfo && required == Exports::WithoutErrorDetails) continue;
    if (!p) {
      lib.error = path + " has no export " + entry.name;
      return lib;
    }
    std::memcpy(entry.slot, &p, sizeof p);
  }
  return lib;
}

void UnloadLibraryFile(Library& lib) {
  if (lib.module) Close(lib.module);
  lib = Library();
}

}  // namespace zemath::host
