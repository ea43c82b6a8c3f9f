// The library entry of zemath.dll: it only records the module handle, so that
// every resource look-up reads the library's own resources. No project exists
// until an initialisation export makes one; unloading releases none.
#include <windows.h>

#include "boundary/resource.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zemath::SetResourceModule(instance);
  return TRUE;
}
