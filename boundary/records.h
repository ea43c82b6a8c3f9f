// The wire records of the two export sets, with the host procedure types:
// TDllData, the plain interface's flat value, and THostRecord, what one
// initialisation hands over. Layouts are fixed; include/zemath.h states them
// for hosts, and the exports check that both agree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/data.h"
#include "core/link.h"

namespace zemath {

class TClassDLL_8B21D88;

// The flat value: Kind with TData's kind codes, and the address of the value.
struct TDllData {
  uint8_t Kind = dkNone;
  uint8_t Pad[sizeof(void*) - 1] = {};  // ignored when read, zero when the library fills it
  const void* ValuePtr = nullptr;       // int32_t, zero-terminated text or 64-bit real
};
#ifdef __x86_64__
static_assert(sizeof(TDllData) == 16);
static_assert(offsetof(TDllData, Kind) == 0 && offsetof(TDllData, ValuePtr) == 8);
#else
static_assert(sizeof(TDllData) == 8);
static_assert(offsetof(TDllData, Kind) == 0 && offsetof(TDllData, ValuePtr) == 4);
#endif

// Host procedures: the value's address, the point index and the user value.
using TPlainHostProc = void(ZEMATH_CDECL*)(TDllData* data, uint32_t index, uintptr_t userValue);
using TEnvHostProc = void(ZEMATH_REGISTER*)(TData* data, uint32_t index, uintptr_t userValue);

// One initialisation's record: a process-wide one for the plain interface
// (PlainHost), one per _ze_DllInit for the environment interface.
template <class Proc>
struct THostRecordOf {
  uintptr_t UserValue = 0;
  Proc EventProc = nullptr;
  Proc DataProc = nullptr;
  TClassDLL_8B21D88* Project = nullptr;
};
using TPlainHostRecord = THostRecordOf<TPlainHostProc>;
using THostRecord = THostRecordOf<TEnvHostProc>;
#ifdef __x86_64__
static_assert(sizeof(THostRecord) == 32);
static_assert(offsetof(THostRecord, UserValue) == 0 && offsetof(THostRecord, EventProc) == 8 &&
              offsetof(THostRecord, DataProc) == 16 && offsetof(THostRecord, Project) == 24);
#else
static_assert(sizeof(THostRecord) == 16);
static_assert(offsetof(THostRecord, UserValue) == 0 && offsetof(THostRecord, EventProc) == 4 &&
              offsetof(THostRecord, DataProc) == 8 && offsetof(THostRecord, Project) == 12);
#endif

}  // namespace zemath
