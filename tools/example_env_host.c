/* example_env_host.c: a small host of zemath's environment interface, whose
 * exports and host procedures use the register convention (GCC and clang).
 * It makes a project, sets an expression as a text block, evaluates it with
 * an integer value and prints each event it receives, a failure with the
 * error details. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include "zemath.h"

/* A text handle points at the first byte of the text; the block's header,
 * [int32 count][uint32 length], sits just before it, and a zero follows the
 * text. This block comes from the library's allocator (malloc on Linux, the
 * process heap on Windows), as a text that a host procedure stores into one
 * of the library's records must; a text the host passes in may come from
 * anywhere, since the library copies it. */
static char* new_text(const char* text) {
  int32_t count = 1;
  uint32_t length = (uint32_t)strlen(text);
#ifdef _WIN32
  char* block = (char*)HeapAlloc(GetProcessHeap(), 0, 8 + length + 1);
#else
  char* block = (char*)malloc(8 + length + 1);
#endif
  if (!block) return NULL;
  memcpy(block, &count, 4);
  memcpy(block + 4, &length, 4);
  memcpy(block + 8, text, length + 1);
  return block + 8;
}

/* Frees a block that the host kept. */
static void free_text(char* handle) {
#ifdef _WIN32
  HeapFree(GetProcessHeap(), 0, handle - 8);
#else
  free(handle - 8);
#endif
}

/* A constant text: count -1, never counted or freed, so it needs no
 * allocator. */
static struct {
  int32_t count;
  uint32_t length;
  char bytes[7];
} broken = {-1, 6, "2*%1 +"};

/* The project's record, from _ze_DllInit: the handle for every call. */
static THostRecord* host = NULL;

/* Event point 0 brings each result, event point 1 the kind of each failure
 * (0: syntax error, 1: any other), whose details, its position and reason,
 * are set before the event fires; the record is valid during the call only. */
static void ZEMATH_REGISTER on_event(TData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) {
    printf("result %g\n", data->RealValue);
  } else if (index == 1 && data->Kind == dkInteger) {
    TZeErrorInfo info;
    zeErrorInfo(host, &info);
    printf("error %d at %d: %s\n", (int)data->IntValue, (int)info.Position, info.Reason);
  }
}

/* A value of one kind, every other field zero. */
static TData value_of(uint8_t kind) {
  TData value;
  memset(&value, 0, sizeof value);
  value.Kind = kind;
  return value;
}

int main(void) {
  char* expression = new_text("2*%1 + 1");
  TData text, argument;
  if (!expression) return 1;

  /* A project of its own, with its own record: the handle for the calls. */
  _ze_DllInit(on_event, NULL, 0, &host);

  text = value_of(dkString);
  text.StrValue = expression;
  _ze_doWork(&text, 1, host); /* the library copies the text */
  free_text(expression);

  argument = value_of(dkInteger);
  argument.IntValue = 4;
  _ze_doWork(&argument, 0, host); /* %1 reads 4: prints "result 9" */

  text.StrValue = broken.bytes;
  _ze_doWork(&text, 1, host);
  _ze_doWork(&argument, 0, host); /* prints "error 0 at 7: unexpected end of text" */
  return 0;
}
