// The built library as a host loads it: at run time from the build directory
// (dlopen / LoadLibraryA), every export resolved by name, once per process.
// ZEMATH_LIBRARY_RELPATH is the library's path relative to the test binary.
#pragma once

#include <string>

#include "zemath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace zemath::test {

struct Library {
  std::string error;  // empty when the library loaded and every export was found
  TDllInitExport DllInit = nullptr;
  TDoWorkExport doWork = nullptr;
  TGetVarExport GetVar = nullptr;
  TZeDllInitExport zeDllInit = nullptr;
  TZeDoWorkExport zeDoWork = nullptr;
  TZeGetVarExport zeGetVar = nullptr;
  TZePointsInfoExport zePointsInfo = nullptr;
  TZeIconExport zeIcon = nullptr;
};

inline std::string LibraryPath() {
#ifdef _WIN32
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string path(buf, n);
  path.erase(path.find_last_of("\\/") + 1);
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  path.erase(path.rfind('/') + 1);
#endif
  return path + ZEMATH_LIBRARY_RELPATH;
}

template <class Fn>
void Resolve(void* handle, const char* name, Fn& fn, std::string& error) {
#ifdef _WIN32
  void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  void* p = dlsym(handle, name);
#endif
  if (!p) error += std::string(" missing ") + name;
  fn = reinterpret_cast<Fn>(p);
}

inline Library Load() {
  Library lib;
  std::string path = LibraryPath();
#ifdef _WIN32
  void* handle = LoadLibraryA(path.c_str());
#else
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (!handle) {
    lib.error = "cannot load " + path;
    return lib;
  }
  Resolve(handle, "DllInit", lib.DllInit, lib.error);
  Resolve(handle, "doWork", lib.doWork, lib.error);
  Resolve(handle, "GetVar", lib.GetVar, lib.error);
  Resolve(handle, "_ze_DllInit", lib.zeDllInit, lib.error);
  Resolve(handle, "_ze_doWork", lib.zeDoWork, lib.error);
  Resolve(handle, "_ze_GetVar", lib.zeGetVar, lib.error);
  Resolve(handle, "_ze_PointsInfo", lib.zePointsInfo, lib.error);
  Resolve(handle, "_ze_Icon", lib.zeIcon, lib.error);
  return lib;
}

inline const Library& Lib() {
  static const Library lib = Load();
  return lib;
}

}  // namespace zemath::test
