// A host's hold on the zemath library when it loads it at run time (dlopen /
// LoadLibraryA) instead of linking it: the nine exports resolved by their
// plain names. Any number of library files may be loaded side by side, each
// into a Library of its own, which holds the file loaded until it is given
// to UnloadLibraryFile (a copy of a Library shares its load).
#pragma once

#include <string>

#include "zemath.h"

namespace zemath::host {

struct Library {
  std::string error;       // empty when the file loaded and every export was found
  void* module = nullptr;  // the loaded file (HMODULE, dlopen handle), or null
  TDllInitExport DllInit = nullptr;
  TDoWorkExport doWork = nullptr;
  TGetVarExport GetVar = nullptr;
  TZeDllInitExport zeDllInit = nullptr;
  TZeDoWorkExport zeDoWork = nullptr;
  TZeGetVarExport zeGetVar = nullptr;
  TZePointsInfoExport zePointsInfo = nullptr;
  TZeIconExport zeIcon = nullptr;
  TZeErrorInfoExport zeErrorInfo = nullptr;
};

// The library's file name on this target: libzemath.so.1 or zemath.dll.
extern const char kLibraryFileName[];

// The folder of the running executable, with its trailing separator (empty
// if the platform does not say).
std::string ExecutableDirectory();

// The library file beside the running executable, or else the one in ../lib
// beside its folder, where an install puts it.
std::string DefaultLibraryPath();

// What a load must find: every export, or all but the error details, which
// a library built before them lacks (zeErrorInfo then stays null): for the
// tools that measure such a build beside this one.
enum class Exports { All, WithoutErrorDetails };

// Loads the library file at path and resolves the exports. On failure the
// error names the file and what is wrong ("cannot load ...", "... has no
// export NAME"), and the export pointers are not to be used.
Library LoadLibraryFile(const std::string& path, Exports required = Exports::All);

// Unloads the file (FreeLibrary, dlclose) and empties lib: no export is to
// be called after it. Whatever the library made ends with it, so a host that
// loads it again initialises it again. Nothing happens for a Library that
// holds no file.
void UnloadLibraryFile(Library& lib);

}  // namespace zemath::host
