// TData, the 32-byte typed value that every link carries: zemath.h's record,
// with value semantics. The text handle is always a counted reference,
// whatever the kind: copying a value takes a reference, dropping or
// overwriting it drops one. The value kinds (dkNone ... dkForward) are
// zemath.h's.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text.h"
#include "zemath.h"

namespace zemath {

// zemath.h's record with constructors, assignment and destructor and no data
// of its own, so it keeps the record's layout: a host's record is worked on in
// place as this.
struct TData : ::TData {
  // A new value: dkNone, zero integer and real, empty text, no NextLink. All
  // bits zero, written field by field with integer stores: a memset of the
  // record is a library call on i386, and an initializer "= 0.0" would have
  // the compiler store the real with fldz/fstpl.
  // speed (step 2): field by field.
  TData() {
    Kind = 0;
    Pad1[0] = Pad1[1] = Pad1[2] = 0;
    IntValue = 0;
    StrValue = nullptr;
    uint64_t zero = 0;
    std::memcpy(&RealValue, &zero, sizeof zero);
    NextLink = nullptr;
#ifndef ZEMATH_64
    Pad2 = 0;
    Pad3 = 0;
#endif
  }
  TData(const TData& other) : ::TData(other) { text::AddRef(StrValue); }
  TData& operator=(const TData& other);
  ~TData() { text::Release(StrValue); }
};

// The kind without the forward flag.
inline uint8_t BaseKind(const TData& d) { return d.Kind & 0x7F; }

}  // namespace zemath
