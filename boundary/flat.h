// Conversions between the plain interface's flat record and TData.
// DataToFlat runs for every event the host receives, so it is inline.
#pragma once

#include <cstring>

#include "core/data.h"
#include "platform/real_bits.h"
#include "zemath.h"

namespace zemath {

// The dkString part of FlatToData: value's text := a copy of the record's.
void SetFlatText(const TDllData& flat, TData& value);

// The empty text a flat record points to for an empty string.
extern const char kEmptyFlatText[];

// A flat record pointing into value, so valid only while value is: the
// integer or the real in place, the text's first character (a constant empty
// text for the empty string), null for any other kind. The pad is zero.
// ValuePtr is a plain address in zemath.h's record, hence the cast.
inline TDllData DataToFlat(const TData& value) {
  TDllData flat{};
  flat.Kind = value.Kind;
  const void* at = nullptr;
  switch (value.Kind) {
    case dkInteger: at = &value.IntValue; break;
    case dkString: at = value.StrValue ? value.StrValue : kEmptyFlatText; break;
    case dkReal: at = &value.RealValue; break;
    default: break;
  }
  flat.ValuePtr = const_cast<void*>(at);
  return flat;
}

// value's Kind := the record's; then the integer, the real (as a bit
// pattern), or a copy of the text (null is the empty text) is read from
// ValuePtr. Any other kind reads nothing.
// speed (step 12): inline, every request converts one; the text's copy is
// a call.
inline void FlatToData(const TDllData& flat, TData& value) {
  value.Kind = flat.Kind;
  switch (flat.Kind) {
    case dkInteger: std::memcpy(&value.IntValue, flat.ValuePtr, sizeof(int32_t)); break;
    case dkString: SetFlatText(flat, value); break;
    case dkReal: {
      uint64_t bits;
      std::memcpy(&bits, flat.ValuePtr, sizeof bits);
      SetRealBits(value.RealValue, bits);
      break;
    }
    default: break;
  }
}

}  // namespace zemath
