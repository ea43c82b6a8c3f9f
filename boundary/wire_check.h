// The records as include/zemath.h states them for hosts must be the records
// the library works with: same sizes, same offsets. The exports convert
// between the two by address only.
#pragma once

#include <cstddef>

#include "boundary/records.h"
#include "core/data.h"
#include "core/link.h"
#include "zemath.h"

namespace zemath {

// Inside this namespace a bare name is the library's type and a leading :: picks the one from
// zemath.h. Size alone would miss two fields that traded places, so the offsets are compared too;
// a mismatch stops the build.
static_assert(sizeof(::TData) == sizeof(TData));
static_assert(offsetof(::TData, Kind) == offsetof(TData, Kind));
static_assert(offsetof(::TData, IntValue) == offsetof(TData, IntValue));
static_assert(offsetof(::TData, StrValue) == offsetof(TData, StrValue));
static_assert(offsetof(::TData, RealValue) == offsetof(TData, RealValue));
static_assert(offsetof(::TData, NextLink) == offsetof(TData, NextLink));
static_assert(sizeof(::TEventLink) == sizeof(TEventLink));
static_assert(offsetof(::TEventLink, Handler) == offsetof(TEventLink, Handler));
static_assert(offsetof(::TEventLink, Target) == offsetof(TEventLink, Target));
static_assert(offsetof(::TEventLink, Index) == offsetof(TEventLink, Index));
// Kind and its padding fill one pointer's width, so ValuePtr lies at 8 on x86-64 and at 4 in a
// 32-bit build; both declarations must follow the pointer size alike.
static_assert(sizeof(::TDllData) == sizeof(TDllData));
static_assert(offsetof(::TDllData, ValuePtr) == offsetof(TDllData, ValuePtr));
static_assert(sizeof(::THostRecord) == sizeof(THostRecord));
static_assert(offsetof(::THostRecord, UserValue) == offsetof(THostRecord, UserValue));
static_assert(offsetof(::THostRecord, EventProc) == offsetof(THostRecord, EventProc));
static_assert(offsetof(::THostRecord, DataProc) == offsetof(THostRecord, DataProc));
static_assert(offsetof(::THostRecord, Project) == offsetof(THostRecord, Project));
// Taking both codes as int lets constants declared separately in the two headers be compared by
// number alone.
constexpr bool SameKind(int host, int library) { return host == library; }
// Kind crosses the boundary as a bare number that nothing translates, so renumbering a code on one
// side only would make a value be read as the wrong type.
static_assert(SameKind(::dkNone, dkNone) && SameKind(::dkInteger, dkInteger) && SameKind(::dkString, dkString) &&
              SameKind(::dkReal, dkReal) && SameKind(::dkArray, dkArray) && SameKind(::dkMatrix, dkMatrix) &&
              SameKind(::dkForward, dkForward));

// A host's record, seen as the library's.
inline TData* AsLibrary(::TData* value) { return reinterpret_cast<TData*>(value); }
// doWork only reads the host's record and keeps it const through this overload; GetVar needs the
// mutable one below, because its answer is written back into the same memory.
inline const TDllData* AsLibrary(const ::TDllData* flat) { return reinterpret_cast<const TDllData*>(flat); }
inline TDllData* AsLibrary(::TDllData* flat) { return reinterpret_cast<TDllData*>(flat); }
inline THostRecord* AsLibrary(::THostRecord* record) { return reinterpret_cast<THostRecord*>(record); }
inline const THostRecord* AsLibrary(const ::THostRecord* record) {
  return reinterpret_cast<const THostRecord*>(record);
}
// A library record handed to a host.
inline ::TData* AsHost(TData* value) { return reinterpret_cast<::TData*>(value); }

}  // namespace zemath
