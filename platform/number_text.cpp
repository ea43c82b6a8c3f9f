// TextToReal.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "platform/number_text.h"

#include "platform/number_text_steps.h"

namespace zemath {

void TextToReal(const FpuSession& fpu, std::string_view text, double& v) {
  if (!text.empty() && text[0] == '-') {
    number_text::UnsignedTextToReal(fpu, text.substr(1), v);
    NegateReal(v);
  } else {
    number_text::UnsignedTextToReal(fpu, text, v);
  }
}

}  // namespace zemath
