// Conversions between the plain interface's flat record and TData.
#pragma once

#include "boundary/records.h"
#include "core/data.h"

namespace zemath {

// A flat record pointing into value, so valid only while value is: the
// integer or the real in place, the text's first character (a constant empty
// text for the empty string), null for any other kind.
TDllData DataToFlat(const TData& value);

// value's Kind := the record's; then the integer, the real (as a bit
// pattern), or a copy of the text (null is the empty text) is read from
// ValuePtr. Any other kind reads nothing.
void FlatToData(const TDllData& flat, TData& value);

}  // namespace zemath
