// The accessor records that dkArray and dkMatrix values point to. The module
// that provides a value owns its record; this library reads only the entry
// address and the entry context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/link.h"

namespace zemath {

// Item of an array: nonzero when an item was delivered into out.
using TGetItem = uint8_t(ZEMATH_REGISTER*)(uint32_t context, TData* index, TData* out);
// Cell (x, y) of a matrix; out's kind tells whether a cell was delivered.
using TGetCell = void(ZEMATH_REGISTER*)(uint32_t context, int32_t x, int32_t y, TData* out);

struct TArrayAccessor {
  uint8_t Provider[8];  // the provider's own
  TGetItem GetItem;
  uint32_t Context;
};

struct TMatrixAccessor {
  uint8_t Provider[8];  // the provider's own
  TGetCell GetCell;
  uint32_t Context;
};

static_assert(offsetof(TArrayAccessor, GetItem) == 8 && offsetof(TArrayAccessor, Context) == 12);
static_assert(offsetof(TMatrixAccessor, GetCell) == 8 && offsetof(TMatrixAccessor, Context) == 12);

}  // namespace zemath
