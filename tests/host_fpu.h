// The tests play the host's part with the FPU through the host kit: load a
// control word the way a host would, and read back what the library left.
#pragma once

#include "host/fpu.h"

namespace zemath::test {

using host::HostControlWord;
using host::HostControlWordScope;
using host::HostStatusWord;
using host::SetHostControlWord;

}  // namespace zemath::test
