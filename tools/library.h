// Loads the zemath library at run time (dlopen / LoadLibraryA) and resolves
// its eight exports by name, as any host that does not link against it would.
#pragma once

#include <string>

#include "zemath.h"

namespace zecalc {

struct Exports {
  TDllInitExport DllInit = nullptr;
  TDoWorkExport doWork = nullptr;
  TGetVarExport GetVar = nullptr;
  TZeDllInitExport ze_DllInit = nullptr;
  TZeDoWorkExport ze_doWork = nullptr;
  TZeGetVarExport ze_GetVar = nullptr;
  TZePointsInfoExport ze_PointsInfo = nullptr;
  TZeIconExport ze_Icon = nullptr;
};

// The library file beside this executable, libzemath.so.1 or zemath.dll, or
// else the one in ../lib beside its folder, where an install puts it.
std::string DefaultLibraryPath();

// Loads the library at path and fills every export. On failure returns false
// with a message naming the file and what is wrong; the library stays loaded
// for the life of the process otherwise (nothing in it is ever released).
bool LoadLibraryExports(const std::string& path, Exports& out, std::string& error);

}  // namespace zecalc
