// Value semantics of TData: copies share the text by reference.
#include "core/data.h"

#include <cstring>

#include "core/text.h"

namespace zemath {

TData& TData::operator=(const TData& other) {
  if (this != &other) {
    char* old = StrValue;
    std::memcpy(static_cast<void*>(this), &other, sizeof(TData));
    text::AddRef(StrValue);
    text::Release(old);
  }
  return *this;
}

}  // namespace zemath
