// The accessor records that dkArray and dkMatrix values point to, and where
// such a value carries the address. The module that provides a value owns
// its record; this library reads only the entry address and the entry
// context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/link.h"

namespace zemath {

// Item of an array: nonzero when an item was delivered into out.
using TGetItem = uint8_t(ZEMATH_REGISTER*)(uintptr_t context, TData* index, TData* out);
// Cell (x, y) of a matrix; out's kind tells whether a cell was delivered.
using TGetCell = void(ZEMATH_REGISTER*)(uintptr_t context, int32_t x, int32_t y, TData* out);

struct TArrayAccessor {
  uint8_t Provider[8];  // the provider's own
  TGetItem GetItem;
  uintptr_t Context;
};

struct TMatrixAccessor {
  uint8_t Provider[8];  // the provider's own
  TGetCell GetCell;
  uintptr_t Context;
};

// Either width: the entry after the provider's 8 bytes, the context after it.
static_assert(offsetof(TArrayAccessor, GetItem) == 8 && offsetof(TArrayAccessor, Context) == 8 + sizeof(void*));
static_assert(offsetof(TMatrixAccessor, GetCell) == 8 && offsetof(TMatrixAccessor, Context) == 8 + sizeof(void*));

// The accessor address of a dkArray or dkMatrix value: IntValue on i386; on
// x86-64, where IntValue is too narrow, the 8 bytes of RealValue. StrValue
// stays a counted text handle whatever the kind.
inline uintptr_t AccessorAddress(const TData& value) {
#ifdef __x86_64__
  uintptr_t address;
  std::memcpy(&address, &value.RealValue, sizeof address);
  return address;
#else
  return static_cast<uint32_t>(value.IntValue);
#endif
}
inline void SetAccessorAddress(TData& value, const void* accessor) {
#ifdef __x86_64__
  std::memcpy(&value.RealValue, &accessor, sizeof accessor);
#else
  value.IntValue = static_cast<int32_t>(reinterpret_cast<uintptr_t>(accessor));
#endif
}

}  // namespace zemath
