// The floor that a host word unmasking exceptions puts under a request that
// speculates (a long text): the library masks them all for the evaluation
// and loads the host's word back, two control-word loads that change the
// exception masks. A short text runs guarded under the host's word and pays
// no pair. The timing programs time the pair alone.
//
// Such a load also waits for the work before it to finish, so a request
// beside it cannot overlap the next one as it does in a loop of requests
// alone: the pair and a request together cost more than the two apart. The
// programs therefore also time each 0x037F request beside a pair of its own
// (PairOnDefaultWord), the same two mask changes with the library's work
// unchanged, to show what a request under 0x1332 costs beyond that.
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

constexpr uint16_t kDefaultCw = 0x037F;          // every exception masked
constexpr uint16_t kInvalidUnmaskedCw = 0x037E;  // the same with invalid unmasked

// A mask-changing pair that ends on the default word: invalid unmasked, then
// the default again. Call it with kDefaultCw loaded and the invalid flag
// clear, which no request of the sets raises.
inline void PairOnDefaultWord() {
  static constexpr uint16_t kWords[2] = {kInvalidUnmaskedCw, kDefaultCw};
  asm volatile("fldcw %0\n\tfldcw %1" : : "m"(kWords[0]), "m"(kWords[1]));
}

}  // namespace zemath::bench
