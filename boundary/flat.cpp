// Flat-record conversions. Reals are moved as bit patterns and texts copied
// into the library's own blocks, so a host may reuse its storage at once.
#include "boundary/flat.h"

#include <cstring>
#include <string_view>

#include "core/text.h"
#include "platform/real_bits.h"

namespace zemath {

const char kEmptyFlatText[] = "";

void FlatToData(const TDllData& flat, TData& value) {
  value.Kind = flat.Kind;
  switch (flat.Kind) {
    case dkInteger: std::memcpy(&value.IntValue, flat.ValuePtr, sizeof(int32_t)); break;
    case dkString: {
      const char* s = static_cast<const char*>(flat.ValuePtr);
      char* copy = text::New(s ? std::string_view(s) : std::string_view());
      text::Release(value.StrValue);
      value.StrValue = copy;
      break;
    }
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
