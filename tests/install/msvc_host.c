/* msvc_host.c: a host built as an MSVC program is (clang
 * --target=i686-pc-windows-msvc, linked by lld-link under /SAFESEH against
 * zemath.lib; or --target=x86_64-pc-windows-msvc for Win64), with no C
 * runtime: its own entry point, output through KERNEL32 alone. It drives the
 * plain interface and the register-convention one, which clang can spell in
 * MSVC mode (on Win64 the platform's one convention), and prints one line
 * per event: "plain|env result <the 64-bit pattern>" or "plain|env error
 * <kind>". */
#include "zemath.h"

/* KERNEL32's convention: stdcall on i386, the one convention on Win64. */
#ifdef _M_X64
#define HOST_WINAPI
#else
#define HOST_WINAPI __stdcall
#endif
__declspec(dllimport) void* HOST_WINAPI GetStdHandle(uint32_t which);
__declspec(dllimport) int HOST_WINAPI
    WriteFile(void* file, const void* bytes, uint32_t size, uint32_t* written, void* overlapped);
__declspec(dllimport) void HOST_WINAPI ExitProcess(uint32_t status);

/* Every MSVC object that uses floating point refers to it; the C runtime
 * would define it. */
int _fltused;

static uint32_t events;

static void put_line(const char* interface, const char* what, const char* text) {
  char line[64];
  uint32_t n = 0, written;
  const char* parts[4] = {interface, " ", what, " "};
  int i;
  for (i = 0; i < 4; ++i)
    while (*parts[i]) line[n++] = *parts[i]++;
  while (*text) line[n++] = *text++;
  line[n++] = '\n';
  WriteFile(GetStdHandle((uint32_t)-11) /* STD_OUTPUT_HANDLE */, line, n, &written, NULL);
  ++events;
}

static void put_real(const char* interface, double value) {
  union {
    double real;
    uint32_t words[2];
  } bits;
  char text[19] = "0x";
  int i;
  bits.real = value;
  for (i = 0; i < 16; ++i) text[2 + i] = "0123456789ABCDEF"[(bits.words[1 - i / 8] >> (28 - 4 * (i % 8))) & 0xF];
  text[18] = 0;
  put_line(interface, "result", text);
}

static void put_error(const char* interface, int32_t kind) {
  char text[2] = {(char)('0' + kind), 0};
  put_line(interface, "error", text);
}

static void ZEMATH_CDECL on_plain_event(TDllData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) put_real("plain", *(const double*)data->ValuePtr);
  if (index == 1 && data->Kind == dkInteger) put_error("plain", *(const int32_t*)data->ValuePtr);
}

static void ZEMATH_REGISTER on_env_event(TData* data, uint32_t index, uintptr_t user_value) {
  (void)user_value;
  if (index == 0 && data->Kind == dkReal) put_real("env", data->RealValue);
  if (index == 1 && data->Kind == dkInteger) put_error("env", data->IntValue);
}

/* A constant text block (count -1): [count][length][bytes][0]. */
static struct {
  int32_t count;
  uint32_t length;
  char bytes[9];
} env_text = {-1, 8, "2*%1 + 1"};

void host_main(void) {
  int32_t four = 4;
  TDllData text = {dkString, {0}, "2*%1 + 1"};
  TDllData broken = {dkString, {0}, "2*%1 +"};
  TDllData value = {dkInteger, {0}, &four};
  TData env_value = {0};
  THostRecord* host = NULL;

  DllInit(on_plain_event, NULL, 0);
  doWork(&text, 1);
  doWork(&value, 0);
  doWork(&broken, 1);
  doWork(&value, 0);

  _ze_DllInit(on_env_event, NULL, 0, &host);
  env_value.Kind = dkString;
  env_value.StrValue = env_text.bytes;
  _ze_doWork(&env_value, 1, host);
  env_value.Kind = dkInteger;
  env_value.StrValue = NULL;
  env_value.IntValue = 4;
  _ze_doWork(&env_value, 0, host);

  ExitProcess(events == 3 ? 0 : 1);
}
