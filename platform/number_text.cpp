// TextToReal and TextToInt.
#include "platform/number_text.h"

#include "platform/number_text_steps.h"

namespace zemath {

void TextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  if (fpu.MasksAll())
    number_text::TextToRealWith<number_text::MaskedOps>(fpu, text, v);
  else
    number_text::TextToRealWith<number_text::CheckedOps>(fpu, text, v);
}

}  // namespace zemath
