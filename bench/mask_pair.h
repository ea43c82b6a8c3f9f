// The floor that a host word unmasking exceptions puts under every request:
// the library masks them all for the evaluation and loads the host's word
// back, two control-word loads that change the exception masks. The timing
// programs time the pair alone and show the 0x1332 rows net of it.
#pragma once

#include <cstdint>

namespace zemath::bench {

constexpr uint16_t kUnmaskedCw = 0x1332;  // invalid, zero-divide and overflow unmasked
constexpr uint16_t kMaskedCw = 0x133F;    // the same with every exception masked

// One pair: the masked word, then the host's again. Call it with kUnmaskedCw
// loaded and the flags clear (host::SetHostControlWord), so that nothing is
// pending when the host's word goes back. Volatile, so that the compiler
// neither drops the loads nor hoists them out of a loop.
inline void MaskChangingPair() {
  static constexpr uint16_t kWords[2] = {kMaskedCw, kUnmaskedCw};
  asm volatile("fldcw %0\n\tfldcw %1" : : "m"(kWords[0]), "m"(kWords[1]));
}

}  // namespace zemath::bench
