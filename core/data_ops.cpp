// Firing values, fetching data through links, and converting values to reals.
#include "core/data_ops.h"

#include "core/text.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"

namespace zemath {

void FireInteger(const TEventLink& link, int32_t n) {
  TData value;
  value.Kind = dkInteger;
  value.IntValue = n;
  FireLink(link, value);
}

void FetchData(TData& value, const TEventLink& link) {
  if (IsConnected(link))
    FireLink(link, value);
  else
    value.Kind = dkNone;
}

TData FetchDataOr(TData& incoming, const TEventLink& link, const TData* fallback) {
  if (IsConnected(link)) {
    TData result;
    FireLink(link, result);
    return result;
  }
  if (!fallback || fallback->Kind == dkNone) {
    TData result(incoming);
    incoming.Kind = dkNone;
    return result;
  }
  return *fallback;
}

namespace {

// The accessor address a connected link answers with, when the answer has
// exactly the wanted kind.
uintptr_t FetchAccessor(const TEventLink& link, uint8_t kind) {
  if (!IsConnected(link)) return 0;
  TData value;
  FireLink(link, value);
  return value.Kind == kind ? AccessorAddress(value) : 0;
}

}  // namespace

const TArrayAccessor* FetchArray(const TEventLink& link) {
  return reinterpret_cast<const TArrayAccessor*>(FetchAccessor(link, dkArray));
}

const TMatrixAccessor* FetchMatrix(const TEventLink& link) {
  return reinterpret_cast<const TMatrixAccessor*>(FetchAccessor(link, dkMatrix));
}

}  // namespace zemath
