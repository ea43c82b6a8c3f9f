// Flat-record conversions. Reals are moved as bit patterns and texts copied
// into the library's own blocks, so a host may reuse its storage at once.
#include "boundary/flat.h"

#include <string_view>

#include "core/text.h"
#include "platform/real_bits.h"

namespace zemath {

const char kEmptyFlatText[] = "";

void SetFlatText(const TDllData& flat, TData& value) {
  const char* s = static_cast<const char*>(flat.ValuePtr);
  char* copy = text::New(s ? std::string_view(s) : std::string_view());
  text::Release(value.StrValue);
  value.StrValue = copy;
}

}  // namespace zemath
