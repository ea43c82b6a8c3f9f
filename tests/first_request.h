// A host's first request, «2*%1 + 1» with 4 (9 when it works), through
// either interface of a loaded library, and what the host's event
// procedures received: the tests that load, fail and reload the library ask
// each project they end with whether it still answers.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/library.h"
#include "host/text_block.h"
#include "host/user_value.h"
#include "zemath.h"

namespace zemath::test {

// What a host's event procedures received; their user value is its address.
struct Received {
  int results = 0;
  int others = 0;
  double result = 0;
};

inline void Note(Received& r, uint32_t index, uint8_t kind, const void* real) {
  if (index == 0 && kind == dkReal) {
    ++r.results;
    std::memcpy(&r.result, real, sizeof r.result);
  } else {
    ++r.others;
  }
}

inline void ZEMATH_CDECL PlainEvent(TDllData* data, uint32_t index, uintptr_t user) {
  Note(*host::FromUserValue<Received>(user), index, data->Kind, data->ValuePtr);
}

inline void ZEMATH_REGISTER EnvEvent(TData* data, uint32_t index, uintptr_t user) {
  Note(*host::FromUserValue<Received>(user), index, data->Kind, &data->RealValue);
}

inline constexpr char kFirstText[] = "2*%1 + 1";

// The request through the plain project of lib.
inline void PlainEvaluate(const host::Library& lib) {
  TDllData text = {dkString, {0}, const_cast<char*>(kFirstText)};
  lib.doWork(&text, 1);
  int32_t four = 4;
  TDllData value = {dkInteger, {0}, &four};
  lib.doWork(&value, 0);
}

// The same through an environment project.
inline void EnvEvaluate(const host::Library& lib, THostRecord* record) {
  static char* const block = host::NewBlock(kFirstText, -1);  // a constant text
  TData text{};
  text.Kind = dkString;
  text.StrValue = block;
  lib.zeDoWork(&text, 1, record);
  TData value{};
  value.Kind = dkInteger;
  value.IntValue = 4;
  lib.zeDoWork(&value, 0, record);
}

}  // namespace zemath::test
