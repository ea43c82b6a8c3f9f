// The library entry of zemath.dll. DllMain only records the module handle,
// so that every resource look-up reads the library's own resources. No
// project exists until an initialisation export makes one; unloading
// releases none.
//
// The DLL's entry point is ZemathDllEntry (set at the link), which runs the C
// runtime's own entry, DllMainCRTStartup (the runtime's start-up and
// shut-down, and DllMain), and then, when the library is being unloaded,
// gives back the TLS indexes the runtime took: only after the runtime's
// shut-down, which may still use them.
#include <windows.h>

#include "boundary/resource.h"
#include "boundary/runtime_tls.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zemath::SetResourceModule(instance);
  return TRUE;
}

extern "C" BOOL WINAPI ZemathDllEntry(HANDLE module, DWORD reason, LPVOID reserved) {
  BOOL ok = DllMainCRTStartup(module, reason, reserved);
  // A FreeLibrary (reserved null; at the end of the process the indexes end
  // with it), or a load that failed, after which the library is unmapped
  // with no detach.
  if ((reason == DLL_PROCESS_DETACH && !reserved) || (reason == DLL_PROCESS_ATTACH && !ok)) zemath::ReleaseRuntimeTls();
  return ok;
}
