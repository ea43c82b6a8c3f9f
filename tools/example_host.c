/* example_host.c: a small host of the zemath library. It initialises the
 * plain interface, sets an expression through method point 1, evaluates it
 * through method point 0 and prints each event it receives, a failure with
 * the error details. It compiles as C and as C++. */
#include <stdio.h>
#include <string.h>

#include "zemath.h"

/* Event point 0 brings each result, event point 1 the kind of each failure
 * (0: syntax error, 1: any other). The details of the failure, its position
 * and reason, are set before the event fires. */
static void ZEMATH_CDECL on_event(TDllData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) {
    double result;
    memcpy(&result, data->ValuePtr, sizeof result); /* valid during the call only */
    printf("result %g\n", result);
  } else if (index == 1 && data->Kind == dkInteger) {
    TZeErrorInfo info;
    zeErrorInfo(NULL, &info); /* NULL: the plain project */
    printf("error %d at %d: %s\n", (int)*(const int32_t*)data->ValuePtr, (int)info.Position, info.Reason);
  }
}

int main(void) {
  /* Arrays, not literals: ValuePtr is a void* (the library only reads
   * through it), which C++ does not let a string literal become. */
  char expression_text[] = "2*%1 + 1";
  char broken_text[] = "2*%1 +";
  int32_t four = 4;
  TDllData expression = {dkString, {0}, expression_text};
  TDllData argument = {dkInteger, {0}, &four};
  TDllData broken = {dkString, {0}, broken_text};

  DllInit(on_event, NULL, 0); /* the library never calls the data procedure */
  doWork(&expression, 1);     /* the text is copied: the buffer may go */
  doWork(&argument, 0);       /* %1 reads 4: prints "result 9" */
  doWork(&broken, 1);
  doWork(&argument, 0); /* prints "error 0 at 7: unexpected end of text" */
  return 0;
}
