/* example_host.c: a small host of the zemath library. It initialises the
 * plain interface, sets an expression through method point 1, evaluates it
 * through method point 0 and prints each event it receives. */
#include <stdio.h>
#include <string.h>

#include "zemath.h"

/* Event point 0 brings each result, event point 1 the kind of each failure. */
static void ZEMATH_CDECL on_event(TDllData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) {
    double result;
    memcpy(&result, data->ValuePtr, sizeof result); /* valid during the call only */
    printf("result %g\n", result);
  } else if (index == 1 && data->Kind == dkInteger) {
    printf("error %d\n", (int)*(const int32_t*)data->ValuePtr); /* 0: syntax */
  }
}

int main(void) {
  int32_t four = 4;
  TDllData expression = {dkString, {0}, "2*%1 + 1"};
  TDllData argument = {dkInteger, {0}, &four};
  TDllData broken = {dkString, {0}, "2*%1 +"};

  DllInit(on_event, NULL, 0); /* the library never calls the data procedure */
  doWork(&expression, 1);     /* the text is copied: the buffer may go */
  doWork(&argument, 0);       /* %1 reads 4: prints "result 9" */
  doWork(&broken, 1);
  doWork(&argument, 0); /* prints "error 0" */
  return 0;
}
