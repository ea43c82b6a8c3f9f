/* example_host_word.c: a host that sets its thread's x87 control word to
 * 0x1332 (invalid operation, division by zero and overflow unmasked, 64-bit
 * precision, rounding to nearest: the word a Free Pascal program starts
 * with) before it calls the library, which evaluates under that word:
 * sqrt(-1) then fails instead of giving a NaN. GCC and clang (mingw too). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <float.h>
#else
#include <fpu_control.h>
#endif

#include "zemath.h"

static void set_word_0x1332(void) {
#ifndef _WIN32
  /* glibc: the word's own bits. */
  fpu_control_t word = 0x1332;
  _FPU_SETCW(word);
#elif !defined(ZEMATH_64)
  /* Win32: _control87 has bits of its own, not the hardware's; a set _EM_
   * bit masks that exception. */
  _control87(_EM_DENORMAL | _EM_UNDERFLOW | _EM_INEXACT | _PC_64 | _RC_NEAR | _IC_AFFINE,
             _MCW_EM | _MCW_PC | _MCW_RC | _MCW_IC);
#else
  /* Win64: _control87 sets only MXCSR; its masks are copied into the x87
   * word, whose precision stays. */
  _control87(_EM_DENORMAL | _EM_UNDERFLOW | _EM_INEXACT, _MCW_EM);
  zeCopyMxcsrToX87();
#endif
}

/* The thread's x87 control word as the hardware stores it. */
static unsigned read_word(void) {
  uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

static void ZEMATH_CDECL on_event(TDllData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) {
    double result;
    memcpy(&result, data->ValuePtr, sizeof result);
    printf("result %g\n", result);
  } else if (index == 1) {
    TZeErrorInfo info;
    zeErrorInfo(NULL, &info);
    printf("error %d at %d: %s\n", (int)info.Kind, (int)info.Position, info.Reason);
  }
}

int main(void) {
  char text[] = "sqrt(-1)";
  TDllData expression = {dkString, {0}, text};
  TDllData none = {dkNone, {0}, NULL};
  set_word_0x1332();
  /* Bit 6 of the word always reads as 1: 0x1332 reads back as 0x1372. */
  printf("word 0x%04X\n", read_word());
  DllInit(on_event, NULL, 0);
  doWork(&expression, 1);
  doWork(&none, 0); /* prints "error 1 at 8: Invalid floating point operation" */
  return 0;
}
