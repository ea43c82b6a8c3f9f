// Firing values and reading data through links.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstdint>

#include "core/accessor.h"
#include "core/data.h"
#include "core/link.h"
#include "core/text.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"

namespace zemath {

// Fire a new dkInteger or dkReal value, dropped afterwards (also when the
// handler raises). x is taken by reference and copied as a bit pattern: a
// double passed by value is moved through the FPU, which would quiet a
// signalling NaN from a host.
void FireInteger(const TEventLink& link, int32_t n);
// speed (step 17): inline, so that a result fires from the calculate
// handler's own frame, without a call of its own.
inline void FireReal(const TEventLink& link, const double& x) {
  TData value;
  value.Kind = dkReal;
  CopyReal(value.RealValue, x);
  FireLink(link, value);
}

// Request and reply: a connected link's handler answers in value itself; an
// unconnected link only sets the kind to dkNone.
void FetchData(TData& value, const TEventLink& link);
// A connected link answers into a new value. Otherwise the result is the
// default when it has a kind, or else a copy of incoming, whose kind then
// becomes dkNone: the incoming value is consumed.
TData FetchDataOr(TData& incoming, const TEventLink& link, const TData* fallback = nullptr);
// The accessor a link answers with, or null when the answer has another kind.
const TArrayAccessor* FetchArray(const TEventLink& link);
const TMatrixAccessor* FetchMatrix(const TEventLink& link);

// dkInteger and dkReal as they are, dkString through TextToReal, anything
// else 0.0. The real is written to result, so a dkReal's bits are copied
// without passing through the FPU. The form with a kind reads the value as of
// that kind, whatever its Kind field now holds (a request's value that was
// consumed before it is converted). Inline: every argument read converts one.
inline void DataToReal(const FpuSession& fpu, uint8_t kind, const TData& value, double& result) {
  switch (kind) {
    case dkInteger: x87::StoreInt32AsReal(value.IntValue, result); break;
    case dkString: TextToReal(fpu, text::View(value.StrValue), result); break;
    case dkReal: CopyReal(result, value.RealValue); break;
    default: SetRealBits(result, 0);  // 0.0
  }
}
inline void DataToReal(const FpuSession& fpu, const TData& value, double& result) {
  DataToReal(fpu, value.Kind, value, result);
}

}  // namespace zemath
