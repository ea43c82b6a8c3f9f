// Conversions between the plain interface's flat record and TData.
// DataToFlat runs for every event the host receives, so it is inline.
#pragma once

#include "boundary/records.h"
#include "core/data.h"

namespace zemath {

// The empty text a flat record points to for an empty string.
extern const char kEmptyFlatText[];

// A flat record pointing into value, so valid only while value is: the
// integer or the real in place, the text's first character (a constant empty
// text for the empty string), null for any other kind.
inline TDllData DataToFlat(const TData& value) {
  TDllData flat;
  flat.Kind = value.Kind;
  switch (value.Kind) {
    case dkInteger: flat.ValuePtr = &value.IntValue; break;
    case dkString: flat.ValuePtr = value.StrValue ? value.StrValue : kEmptyFlatText; break;
    case dkReal: flat.ValuePtr = &value.RealValue; break;
    default: break;
  }
  return flat;
}

// value's Kind := the record's; then the integer, the real (as a bit
// pattern), or a copy of the text (null is the empty text) is read from
// ValuePtr. Any other kind reads nothing.
void FlatToData(const TDllData& flat, TData& value);

}  // namespace zemath
