// The host tool's own hold on the x87 control word: zecalc loads the word a
// user asks for before each call into the library and its own word after it,
// as any host that sets its thread's floating-point settings would.
#pragma once

#include <cstdint>

namespace zecalc {

inline uint16_t ReadControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

// Clears the exception flags first: a flag left set by earlier masked work
// would trap at the next x87 instruction once a word unmasks it.
inline void LoadControlWord(uint16_t cw) {
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(cw));
}

}  // namespace zecalc
