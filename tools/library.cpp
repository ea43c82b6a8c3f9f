// Run-time loading for both targets. The exports carry their plain names
// (no "@n" decoration), so one table of names serves dlsym and GetProcAddress.

#include "library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstring>

namespace zecalc {

namespace {

#ifdef _WIN32
using Module = HMODULE;
constexpr char kLibraryFile[] = "zemath.dll";
constexpr char kSeparators[] = "\\/";

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ExecutablePath() {
  char buf[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

Module Open(const std::string& path, std::string& error) {
  // No "cannot find" dialog box: a missing library is an ordinary failure.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  Module m = LoadLibraryA(path.c_str());
  if (!m) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return m;
}

void* Symbol(Module m, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(m, name));
}
#else
using Module = void*;
// The SONAME: what a host of this major version loads.
constexpr char kLibraryFile[] = "libzemath.so.1";
constexpr char kSeparators[] = "/";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 && n < static_cast<ssize_t>(sizeof buf) ? std::string(buf, n) : std::string();
}

Module Open(const std::string& path, std::string& error) {
  Module m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) error = std::string("cannot load ") + dlerror();
  return m;
}

void* Symbol(Module m, const char* name) { return dlsym(m, name); }
#endif

}  // namespace

std::string DefaultLibraryPath() {
  std::string exe = ExecutablePath();
  size_t slash = exe.find_last_of(kSeparators);
  if (slash == std::string::npos) return kLibraryFile;
  std::string beside = exe.substr(0, slash + 1) + kLibraryFile;
  // An installed zecalc: bin/zecalc and lib/libzemath.so.1.
  std::string installed = exe.substr(0, slash + 1) + "../lib/" + kLibraryFile;
  return Exists(beside) || !Exists(installed) ? beside : installed;
}

bool LoadLibraryExports(const std::string& path, Exports& out, std::string& error) {
  Module m = Open(path, error);
  if (!m) return false;
  // Each slot is one of out's function pointers, all of pointer size.
  const struct {
    const char* name;
    void* slot;
  } kEntries[] = {
      {"DllInit", &out.DllInit},         {"doWork", &out.doWork},
      {"GetVar", &out.GetVar},           {"_ze_DllInit", &out.ze_DllInit},
      {"_ze_doWork", &out.ze_doWork},    {"_ze_GetVar", &out.ze_GetVar},
      {"_ze_PointsInfo", &out.ze_PointsInfo}, {"_ze_Icon", &out.ze_Icon},
  };
  for (const auto& entry : kEntries) {
    void* p = Symbol(m, entry.name);
    if (!p) {
      error = path + " has no export " + entry.name;
      return false;
    }
    std::memcpy(entry.slot, &p, sizeof p);
  }
  return true;
}

}  // namespace zecalc
