/* example_evaluate.c: a one-call helper over zemath's plain interface,
 * evaluate(text, value, &result, &info): the text and the value that %1
 * reads go in, and either the result or the error details come out. It
 * compiles as C and as C++. The plain interface has one project per
 * process, so the helper belongs to one thread at a time. */
#include <stdio.h>
#include <string.h>

#include "zemath.h"

static double last_result;
static int got_result;

/* Event point 0 brings each result; a failure's details are read below. */
static void ZEMATH_CDECL on_result(TDllData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) {
    memcpy(&last_result, data->ValuePtr, sizeof last_result);
    got_result = 1;
  }
}

/* Evaluates text with value as %1. Returns 1 with *result set, or 0 with
 * *info telling where and why the evaluation failed. */
static int evaluate(const char* text, double value, double* result, TZeErrorInfo* info) {
  static int ready = 0;
  TDllData expression = {dkString, {0}, (void*)text}; /* only read, and copied */
  TDllData argument = {dkReal, {0}, &value};
  if (!ready) DllInit(on_result, NULL, 0); /* once: every DllInit keeps a project */
  ready = 1;
  got_result = 0;
  doWork(&expression, 1);
  doWork(&argument, 0);
  zeErrorInfo(NULL, info);
  if (got_result) *result = last_result;
  return got_result;
}

int main(void) {
  const char* texts[] = {"2*%1 + 1", "2*%1 +", "sqrt 100"};
  double result;
  TZeErrorInfo info;
  size_t i;
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (evaluate(texts[i], 4, &result, &info))
      printf("%s = %g\n", texts[i], result);
    else
      printf("%s: error %d at %d: %s\n", texts[i], (int)info.Kind, (int)info.Position, info.Reason);
  }
  return 0;
}
