/* A C host that loads the library with dlopen and sends a request, in a
 * thread that has never thrown, while malloc fails. The C++ runtime then has
 * no per-thread exception data for that thread yet, and could not allocate
 * it: a throw there would end the process. The request must instead give one
 * error event of kind 1, and the element must work afterwards. The process's
 * malloc family is replaced here and fails while `failing` is set. Exits 0
 * when all is as it should be; prints what differs otherwise. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "zemath.h"

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static volatile int failing;

void* malloc(size_t size) { return failing ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return failing ? NULL : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return failing ? NULL : __libc_realloc(block, size); }
void* memalign(size_t alignment, size_t size) { return failing ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = failing ? NULL : __libc_memalign(alignment, size);
  if (!block) return 12; /* ENOMEM */
  *out = block;
  return 0;
}

static int results, errors, lastKind = -1;
static double lastResult;

static void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t user) {
  (void)user;
  if (index == 0 && data->Kind == dkReal) {
    ++results;
    memcpy(&lastResult, data->ValuePtr, sizeof lastResult);
  } else if (index == 1 && data->Kind == dkInteger) {
    ++errors;
    lastKind = *(const int32_t*)data->ValuePtr;
  }
}

static TDllInitExport dllInit;
static TDoWorkExport doWork_;
static double value = 1.75;

static void SetText(const char* text) {
  TDllData flat = {dkString, {0}, (void*)text};
  doWork_(&flat, 1);
}
static void Request(void) {
  TDllData flat = {dkReal, {0}, &value};
  doWork_(&flat, 0);
}

static void* RequestWithoutMemory(void* unused) {
  (void)unused;
  failing = 1;
  Request();
  failing = 0;
  return NULL;
}

/* A capitalised name longer than the token buffer: its lower-cased text
 * needs a block, however the tokenizer keeps other tokens. */
static const char kLongName[] = "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz + 1";

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: thread_oom_host LIBRARY\n");
    return 64;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  dllInit = (TDllInitExport)dlsym(lib, "DllInit");
  doWork_ = (TDoWorkExport)dlsym(lib, "doWork");
  if (!dllInit || !doWork_) {
    fprintf(stderr, "missing exports\n");
    return 2;
  }
  dllInit(OnEvent, NULL, 0);
  /* Everything set up: a failing request and a completing one. */
  SetText("1+");
  Request();
  SetText("2*%1");
  Request();
  if (errors != 1 || lastKind != 0 || results != 1 || lastResult != 3.5) {
    printf("set-up: %d errors (kind %d), %d results (%g)\n", errors, lastKind, results, lastResult);
    return 1;
  }

  SetText(kLongName); /* while malloc works: the text is copied */
  errors = results = 0;
  pthread_t thread;
  if (pthread_create(&thread, NULL, RequestWithoutMemory, NULL) != 0 || pthread_join(thread, NULL) != 0) {
    fprintf(stderr, "no thread\n");
    return 2;
  }
  int ok = 1;
  if (errors != 1 || lastKind != 1 || results != 0) {
    printf("without memory: %d errors (kind %d), %d results; want 1 error of kind 1\n", errors, lastKind, results);
    ok = 0;
  }
  errors = results = 0;
  Request(); /* with memory, the name is what it is: no function */
  SetText("2*%1 + 1");
  Request();
  if (errors != 1 || lastKind != 0 || results != 1 || lastResult != 4.5) {
    printf("afterwards: %d errors (kind %d), %d results (%g)\n", errors, lastKind, results, lastResult);
    ok = 0;
  }
  if (ok) printf("one error of kind 1 without memory, and the element works afterwards\n");
  return ok ? 0 : 1;
}
