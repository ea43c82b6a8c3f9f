// Firing values and reading data through links.
#pragma once

#include <cstdint>

#include "core/accessor.h"
#include "core/data.h"
#include "core/link.h"
#include "platform/fpu.h"

namespace zemath {

// Fire a new dkInteger or dkReal value, dropped afterwards (also when the
// handler raises). x is taken by reference and copied as a bit pattern: a
// double passed by value is moved through the FPU, which would quiet a
// signalling NaN from a host.
void FireInteger(const TEventLink& link, int32_t n);
void FireReal(const TEventLink& link, const double& x);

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
// without passing through the FPU.
void DataToReal(const FpuSession& fpu, const TData& value, double& result);
// The same for a value read as of the given kind, whatever its Kind field now
// holds (a request's value that was consumed before it is converted).
void DataToReal(const FpuSession& fpu, uint8_t kind, const TData& value, double& result);

}  // namespace zemath
