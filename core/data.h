// TData, the 32-byte typed value that every link carries, in its fixed wire
// layout. The text handle is always a counted reference, whatever the kind:
// copying a value takes a reference, dropping or overwriting it drops one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text.h"

namespace zemath {

struct TEventLink;

enum : uint8_t {
  dkNone = 0,
  dkInteger = 1,
  dkString = 2,
  dkReal = 7,
  dkArray = 13,
  dkMatrix = 16,
  dkForward = 0x80,  // set by a host handler: pass the value on to NextLink
};

// On x86-64 the addresses fill the words that pad them on i386: the record
// keeps its size and offsets.
struct TData {
  uint8_t Kind;  // kind in bits 0-6, dkForward in bit 7
  uint8_t Pad1[3];
  int32_t IntValue;  // dkInteger; on i386 the accessor's address of dkArray and dkMatrix
  char* StrValue;    // dkString: a text block handle, null for the empty text
#ifndef __x86_64__
  uint32_t Pad2;
#endif
  double RealValue;      // dkReal; on x86-64 its bytes hold the accessor's address
  TEventLink* NextLink;  // read only when a handler has set dkForward
#ifndef __x86_64__
  uint32_t Pad3;
#endif

  // A new value: dkNone, zero integer and real, empty text, no NextLink. All
  // bits zero, written field by field with integer stores: a memset of the
  // record is a library call on i386, and an initializer "= 0.0" would have
  // the compiler store the real with fldz/fstpl.
  // speed (step 2): field by field.
  TData() : Kind(0), Pad1{}, IntValue(0), StrValue(nullptr), NextLink(nullptr) {
    uint64_t zero = 0;
    std::memcpy(&RealValue, &zero, sizeof zero);
#ifndef __x86_64__
    Pad2 = 0;
    Pad3 = 0;
#endif
  }
  TData(const TData& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof(TData));
    text::AddRef(StrValue);
  }
  TData& operator=(const TData& other);
  ~TData() { text::Release(StrValue); }
};

#ifdef __x86_64__
static_assert(sizeof(void*) == 8, "the x86-64 wire records hold 64-bit addresses");
#else
static_assert(sizeof(void*) == 4, "the i386 wire records hold 32-bit addresses");
#endif
static_assert(sizeof(TData) == 32);
static_assert(offsetof(TData, Kind) == 0);
static_assert(offsetof(TData, IntValue) == 4);
static_assert(offsetof(TData, StrValue) == 8);
static_assert(offsetof(TData, RealValue) == 16);
static_assert(offsetof(TData, NextLink) == 24);

// The kind without the forward flag.
inline uint8_t BaseKind(const TData& d) { return d.Kind & 0x7F; }

}  // namespace zemath
