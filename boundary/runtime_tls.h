// The thread-local-storage indexes that the C++ runtime linked into
// zemath.dll takes for itself: noted as it takes them, given back when the
// library is unloaded.
#pragma once

namespace zemath {

// Frees every index the runtime took and has not freed itself. Called once,
// by the library entry when the library is unloaded, after the runtime has
// shut down: nothing in the library uses an index after that.
void ReleaseRuntimeTls();

}  // namespace zemath
