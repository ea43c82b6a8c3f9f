// The records a host hands over, as the library works on them. TDllData,
// THostRecord and TEventLink are zemath.h's records themselves; a host's
// TData is worked on in place as the library's, which derives from it.
#pragma once

#include <type_traits>

#include "core/data.h"
#include "zemath.h"

namespace zemath {

class TClassDLL_8B21D88;

static_assert(std::is_standard_layout_v<TData> && sizeof(TData) == sizeof(::TData),
              "the library's TData adds nothing to zemath.h's record");

// A host's record, seen as the library's.
inline TData* AsLibrary(::TData* value) { return static_cast<TData*>(value); }

// The project of an environment host record, which zemath.h keeps as a plain
// address.
inline TClassDLL_8B21D88* ProjectOf(const THostRecord& record) {
  return static_cast<TClassDLL_8B21D88*>(record.Project);
}

}  // namespace zemath
