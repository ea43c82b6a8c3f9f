/* zemath.h: what a host needs to load and drive the zemath library
 * (zemath.dll on 32-bit Windows, libzemath.so on Linux i386, and their
 * 64-bit builds for Win64 and Linux x86-64): the wire records, the value
 * kinds, the host procedure types and the nine exports with their calling
 * conventions. Plain C; usable from C and C++, with GCC, clang (clang-cl
 * too) and MSVC; under 32-bit MSVC without the register-convention
 * interface, which it cannot declare.
 *
 * Two interfaces reach the same kind of project:
 *   - the plain interface (C convention): DllInit, doWork, GetVar. Values
 *     travel as the 8-byte flat record TDllData; one project per process.
 *   - the environment interface (register convention): _ze_DllInit,
 *     _ze_doWork, _ze_GetVar, _ze_PointsInfo, _ze_Icon. Values travel as the
 *     32-byte TData itself; one THostRecord and project per initialisation.
 * Beside them, zeErrorInfo (C convention) tells either kind of host where
 * and why its project's last request failed (see Error details).
 *
 * Points. Method point 0 evaluates the current expression; the value passed
 * is what its first plain argument reference reads. Method point 1 replaces
 * the expression text when the value is a text (the start text is
 * "%1 + %2"). Event point 0 delivers each result as a dkReal; event point 1
 * delivers the error kind of each failed evaluation as a dkInteger (0 for a
 * syntax error, 1 for any other error). Only the low 16 bits of a point
 * index count: 65536 is point 0. An index that names no point is ignored.
 * There are no variable points. Every event reaches the host on the calling
 * thread before the exported call returns.
 *
 * Floating point. Every evaluation runs under the calling thread's x87
 * rounding mode, precision and exception masks; the control word is as
 * before after every call. An exception the caller unmasks makes the
 * evaluation fail (event point 1 with 1); it never traps in the host.
 *   - A request that evaluates (method point 0) leaves no exception pending.
 *   - DllInit, _ze_DllInit, _ze_PointsInfo, _ze_Icon and the requests that
 *     run no evaluation (GetVar, _ze_GetVar, method point 1, an index that
 *     names no point) leave the status word as they found it. A flag the
 *     host left pending under a word that unmasks it stays pending: the
 *     host's own next x87 instruction meets it. Project creation and the
 *     resource look-ups run with every exception masked inside (the
 *     system's icon loader computes with reals), and what they raise there
 *     is dropped.
 *
 * 64-bit builds. The library computes with x87 instructions in 64-bit mode
 * too and follows the x87 control word exactly as the 32-bit builds do, so a
 * 64-bit host gets the 32-bit library's bits under the same word. That word
 * is not the one most 64-bit code sets: on x86-64 the C runtimes'
 * _controlfp, _control87 and _fpreset change only MXCSR (the SSE unit's
 * settings). A host that sets its rounding or masks that way calls
 * zeCopyMxcsrToX87() once afterwards (GCC and clang; below). Threads start
 * with 0x037F on Linux and 0x027F (53-bit precision) on Windows, where a C
 * runtime may load 0x037F in the main thread (mingw's start-up code does).
 *   - Both export sets use the platform's one calling convention (SysV on
 *     Linux, Microsoft x64 on Win64): ZEMATH_CDECL and ZEMATH_REGISTER
 *     expand to nothing, and MSVC declares the environment interface too.
 *   - Records are laid out naturally with 8-byte addresses: TData keeps its
 *     32 bytes and offsets (without the padding words), TDllData is 16 bytes,
 *     TEventLink 24, THostRecord 32, TZeErrorInfo 24 (Reason at 16). The
 *     user value is pointer-sized.
 *   - A dkArray or dkMatrix value carries the accessor's address in the 8
 *     bytes of RealValue, where IntValue is too narrow.
 *   - Text blocks keep their layout: [int32 count][uint32 length][bytes][0].
 *
 * Texts. A text handle (TData.StrValue) points at the first byte of the
 * text. The block's header sits just before it, and a zero follows it:
 *     [int32 count][uint32 length][bytes][0]
 *                                 ^ the handle
 * so the count is at handle - 8, the length at handle - 4, and the handle
 * is also a zero-terminated text; null is the empty text; a count of -1
 * marks a constant text that is never counted or freed. Counts change
 * atomically. The library allocates blocks with malloc on Linux and with
 * HeapAlloc(GetProcessHeap(), 0, size) on Windows, and frees a block whose
 * count drops to 0 with free / HeapFree(GetProcessHeap(), 0, block).
 *   - A text in a record the host owns (the value of _ze_doWork) is copied
 *     into a library block; the library never changes the count of the
 *     host's block and keeps no reference to it.
 *   - A host procedure that stores a text into one of the library's records
 *     (the value of an environment event or data procedure) hands it over:
 *     the library drops it like its own. It must be a block of the layout
 *     and allocator above, or a constant (count -1).
 *   - A dkString in a TDllData points at a plain zero-terminated text; the
 *     library copies it, so the host may reuse its buffer after the call. A
 *     null ValuePtr with dkString is the empty text.
 *
 * Lifetimes. Nothing an initialisation makes is ever released; a second
 * DllInit starts a new project and the plain interface forgets the old one.
 * An initialisation that fails (exhausted memory) changes nothing:
 * _ze_DllInit writes the handle only once its project exists, and an
 * earlier project keeps working. A host may load and unload the library
 * any number of times (FreeLibrary, dlclose): an unload ends every project
 * (the host initialises again after the next load) and gives back the
 * thread-local storage the library's runtime took.
 * A TDllData handed to a plain event procedure, and what it points to, is
 * valid only during that call; so is the TData handed to an environment
 * procedure. The value whose address GetVar hands back stays valid until the
 * next GetVar. The texts from _ze_PointsInfo stay valid while the library is
 * loaded.
 *
 * Threads. The library starts no threads, and nothing it locks changes what
 * a host sees. Each call runs on the calling thread under that thread's x87
 * control word, and every host procedure is called on it before the call
 * returns.
 *   - Each environment project (one per _ze_DllInit) may be driven from a
 *     thread of its own, in parallel with the others. _ze_DllInit,
 *     _ze_PointsInfo and _ze_Icon may be called from any thread at any time.
 *   - One project must never be entered from two threads at once. A host
 *     that shares a project between threads holds its own lock around every
 *     call into it (_ze_doWork and _ze_GetVar with its record; doWork and
 *     GetVar). The host procedures run inside that call, so they must not
 *     wait for that lock themselves. The TData a host passes to _ze_doWork
 *     or _ze_GetVar is worked on in place: no other thread may touch it
 *     during the call.
 *   - The plain interface has exactly one project for the whole process (the
 *     last DllInit's) and one kept GetVar answer: DllInit, doWork and GetVar
 *     count as calls into that one project, so only one thread at a time may
 *     be in any of them. They may run in parallel with environment projects
 *     on other threads.
 *   - A host that breaks the rule is neither stopped nor told. Two threads in
 *     one project overwrite each other's evaluation state: either may receive
 *     a wrong result, the other's result or a false error, and a text that
 *     one thread replaces while the other is reading it is freed under it,
 *     which can crash the process. A DllInit while another thread is in
 *     doWork or GetVar may send that call's events to the old or the new
 *     procedures, and a GetVar on one thread ends the life of the value
 *     whose address another thread's GetVar handed back.
 *
 * Errors. An evaluation error never makes an exported call fail: it arrives
 * at event point 1. So does exhausted memory while an evaluation runs (a
 * very long token is the one thing it allocates for, and nothing is thrown
 * for it), and any C++ exception thrown by a host procedure that the
 * evaluation called (error kind 1); the element stays usable. Outside
 * an evaluation the exports catch nothing else: an error raised by a host
 * procedure that receives an event passes back through the library to the
 * host, and a fault on a bad host address arrives as the platform delivers
 * it.
 *   - Windows: the library's own C++ exceptions never leave it, because they
 *     cannot unwind into a host built with another runtime. Exhausted memory
 *     outside an evaluation leaves an export as the SEH exception
 *     ZEMATH_EXCEPTION_NO_MEMORY, any other internal failure as
 *     ZEMATH_EXCEPTION_INTERNAL; both are raised noncontinuable with no
 *     arguments. A host procedure may raise SEH exceptions through the
 *     library, which does not catch them (the texts that call had allocated
 *     are then not released), but must not throw C++ exceptions into it.
 *   - Linux: the library uses the system's shared C++ runtime, and exhausted
 *     memory outside an evaluation leaves an export as std::bad_alloc, which
 *     a C++ host can catch. A C host cannot: the runtime then ends the
 *     process. The unwinding of a cancelled thread passes
 *     through an evaluation too.
 *
 * Error details. The error event carries only the error kind. zeErrorInfo
 * fills a TZeErrorInfo for the last request of a project that reached method
 * point 0, set before its result or error event fires, so an event procedure
 * may read it; a request that an event procedure sends replaces it. A
 * request that completed, and a project that has had none, give Kind -1,
 * Code 0, Position 0 and Reason "". A failed one gives:
 *   - Kind: the error kind of its event, 0 or 1.
 *   - Code: 34 for a syntax error, 10 for missing data, the fault's code for
 *     a numeric fault (6 integer division by zero, 11 invalid operation, 12
 *     division by zero, 13 overflow, 14 underflow; the same for an
 *     exception the host left pending under a word that unmasks it), 203 for
 *     exhausted memory, ZEMATH_CODE_HOST_EXCEPTION for an exception thrown by
 *     host code the evaluation called (the library's own error object keeps
 *     its code), ZEMATH_CODE_REFUSED_REQUEST for a request refused because it
 *     came from inside the project's own evaluation (a handler of a link
 *     that the evaluation reads): its event fires while that evaluation
 *     runs, and the evaluation's own outcome replaces it when it ends.
 *   - Position: the 1-based place in the expression text where the token
 *     begins at which the evaluation stopped: «2+foo» gives 3, «1+2+» gives
 *     5 (the end of the text). For a numeric fault it is the token current
 *     when the fault was found (for «ln(0)», its ")"); before the first token
 *     (an exception the host left pending, a text longer than 32,766
 *     characters), 1; for a refused request, 0.
 *   - Reason: a constant zero-terminated text, valid while the library is
 *     loaded, that never holds the offending name or number: for a syntax
 *     error what was wrong ("unexpected end of text", "')' expected",
 *     "unknown name", "character not allowed", "nesting deeper than 64",
 *     "text longer than 32,766 characters", ...), for missing data what was
 *     missing ("no value for this index", ...), for a numeric fault the
 *     fault's message ("Invalid floating point operation", ...), and
 *     "floating-point exception left pending by the host", "out of memory",
 *     "exception from host code" and "request from inside the element's own
 *     evaluation" for the cases of their own.
 * zeErrorInfo counts as a call into the project, under the rules of Threads.
 */
#ifndef ZEMATH_H
#define ZEMATH_H

#include <stddef.h>
#include <stdint.h>

/* The release this header belongs to, as in the library's file version. The
 * installed header is written with the project's version. */
#define ZEMATH_VERSION_MAJOR 1
#define ZEMATH_VERSION_MINOR 0
#define ZEMATH_VERSION_PATCH 0

#if defined(_MSC_VER) && !defined(__clang__)
#define ZEMATH_MSVC 1 /* Microsoft's compiler */
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define ZEMATH_64 1 /* an x86-64 build: Linux x86-64 or Win64 */
#endif

#if !defined(ZEMATH_64) && !(defined(ZEMATH_MSVC) && defined(_M_IX86)) && \
    !((defined(__GNUC__) || defined(__clang__)) && defined(__i386__))
#error "zemath.h needs a compiler for x86 or x86-64: GCC, clang (clang-cl too) or MSVC"
#endif

#ifdef ZEMATH_64
/* x86-64 has one calling convention per platform, which both export sets
 * use: the macros expand to nothing (GCC for Linux would reject the 32-bit
 * attributes), and every compiler declares the environment interface. */
#define ZEMATH_CDECL
#define ZEMATH_REGISTER
#else

/* The C convention: arguments pushed right to left, removed by the caller. */
#ifdef ZEMATH_MSVC
#define ZEMATH_CDECL __cdecl
#else
#define ZEMATH_CDECL __attribute__((cdecl))
#endif

/* The register convention: the first three 32-bit arguments in EAX, EDX and
 * ECX, further ones on the stack, removed by the called routine; an 8-bit
 * result in AL. Only GCC and clang (clang-cl included) can spell it: MSVC has
 * no such convention. Under MSVC the environment interface below is left out
 * and its procedure fields in the records are plain addresses (ZEMATH_REGISTER
 * stays undefined); the plain interface is complete there. */
#ifndef ZEMATH_MSVC
#define ZEMATH_REGISTER __attribute__((regparm(3), stdcall))
#endif
#endif /* ZEMATH_64 */

/* Each export's symbol is its plain name on both targets (no stdcall
 * "@n" decoration), so a host can resolve it with dlsym / GetProcAddress
 * under the name it is known by. MSVC gives a C-convention function exactly
 * that name already. */
#ifdef ZEMATH_MSVC
#define ZEMATH_SYMBOL(name)
#else
#define ZEMATH_STR_(x) #x
#define ZEMATH_STR(x) ZEMATH_STR_(x)
#define ZEMATH_SYMBOL(name) __asm__(ZEMATH_STR(__USER_LABEL_PREFIX__) #name)
#endif

/* Layout checks at compile time: static_assert in C++11 (and every MSVC
 * C++), _Static_assert in C11. MSVC's C accepts _Static_assert only in its
 * newer language modes: there, and in older C and C++, an array of negative
 * size rejects a wrong layout. */
#define ZEMATH_CAT_(a, b) a##b
#define ZEMATH_CAT(a, b) ZEMATH_CAT_(a, b)
#if defined(__cplusplus) && (__cplusplus >= 201103L || defined(ZEMATH_MSVC))
#define ZEMATH_LAYOUT(cond, what) static_assert(cond, what)
#elif !defined(__cplusplus) && !defined(ZEMATH_MSVC) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZEMATH_LAYOUT(cond, what) _Static_assert(cond, what)
#else
#define ZEMATH_LAYOUT(cond, what) typedef char ZEMATH_CAT(zemath_layout_, __LINE__)[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Value kinds (TData.Kind bits 0-6 and TDllData.Kind). The library produces
 * no other kinds; a value of another kind from a host is passed on as is. */
enum {
  dkNone = 0,      /* no value */
  dkInteger = 1,   /* IntValue; ValuePtr -> int32_t */
  dkString = 2,    /* StrValue; ValuePtr -> zero-terminated text */
  dkReal = 7,      /* RealValue; ValuePtr -> double */
  dkArray = 13,    /* the address of an array accessor (see TData) */
  dkMatrix = 16,   /* the address of a matrix accessor (see TData) */
  dkForward = 0x80 /* set by an environment host procedure: pass the value on
                      to the link in NextLink (the flag is then cleared) */
};

struct TData;

/* A link: its handler is called in the register convention with the
 * target, the value's address and the index. Connected when Handler is set.
 * An environment host procedure that sets dkForward in a value stores the
 * address of one of these in NextLink. */
#ifdef ZEMATH_REGISTER
typedef void(ZEMATH_REGISTER* TLinkHandler)(void* target, struct TData* value, uint16_t index);
#else
typedef void* TLinkHandler; /* MSVC: the handler's address */
#endif
typedef struct TEventLink {
  TLinkHandler Handler;
  void* Target;
  uint16_t Index;
  uint8_t Unused[6];
} TEventLink;

/* The typed value of the environment interface: 32 bytes. Only the field of
 * the kind has meaning. */
typedef struct TData {
  uint8_t Kind; /* kind in bits 0-6, dkForward in bit 7 */
  uint8_t Pad1[3];
  int32_t IntValue; /* dkInteger; 32-bit: the accessor address of dkArray, dkMatrix */
  char* StrValue;   /* dkString: a text handle (see Texts), null when empty */
#ifndef ZEMATH_64
  uint32_t Pad2;
#endif
  double RealValue;            /* dkReal; 64-bit: its 8 bytes hold the accessor address */
  struct TEventLink* NextLink; /* read only when dkForward is set */
#ifndef ZEMATH_64
  uint32_t Pad3;
#endif
} TData;

/* The flat record of the plain interface: 8 bytes (16 on 64-bit). */
typedef struct TDllData {
  uint8_t Kind;                   /* a kind code as above */
  uint8_t Pad[sizeof(void*) - 1]; /* ignored when read; zero in every record the library fills */
  void* ValuePtr;                 /* int32_t for dkInteger, zero-terminated text for dkString,
                                     double for dkReal; null for dkNone and any other kind */
} TDllData;

/* Host procedures: the value's address, the point index (0 to 65535) and the
 * host's user value. Any result is ignored. A data procedure is accepted
 * and kept, but the library has no variable points and never calls it. */
typedef void(ZEMATH_CDECL* TPlainHostProc)(TDllData* data, uint32_t index, uintptr_t user_value);
#ifdef ZEMATH_REGISTER
typedef void(ZEMATH_REGISTER* TEnvHostProc)(TData* data, uint32_t index, uintptr_t user_value);
#else
typedef void* TEnvHostProc; /* MSVC: the procedure's address */
#endif

/* What one _ze_DllInit hands over: 16 bytes (32 on 64-bit). Its address is
 * the handle for the later calls of that initialisation. */
typedef struct THostRecord {
  uintptr_t UserValue;
  TEnvHostProc EventProc;
  TEnvHostProc DataProc;
  void* Project; /* the library's project for this initialisation */
} THostRecord;

/* The details of a project's last request (see Error details): 16 bytes (24
 * on 64-bit, Reason at 16). */
typedef struct TZeErrorInfo {
  int32_t Kind;       /* -1 completed or none yet, 0 syntax error, 1 any other error */
  int32_t Code;       /* the code of the failure; 0 when completed */
  int32_t Position;   /* 1-based start of the token at which the evaluation stopped */
  const char* Reason; /* static, zero-terminated, never null; "" when completed */
} TZeErrorInfo;

/* Each record's size and offsets, on either width: TData keeps its 32 bytes
 * and offsets, the others follow the size of an address (4 bytes, 8 on
 * 64-bit). */
#ifdef ZEMATH_64
ZEMATH_LAYOUT(sizeof(void*) == 8, "a 64-bit zemath has 8-byte addresses");
#else
ZEMATH_LAYOUT(sizeof(void*) == 4, "zemath is a 32-bit library");
#endif
ZEMATH_LAYOUT(sizeof(TEventLink) == 2 * sizeof(void*) + 8 && offsetof(TEventLink, Handler) == 0 &&
                  offsetof(TEventLink, Target) == sizeof(void*) && offsetof(TEventLink, Index) == 2 * sizeof(void*),
              "TEventLink layout");
ZEMATH_LAYOUT(sizeof(TData) == 32 && offsetof(TData, Kind) == 0 && offsetof(TData, IntValue) == 4 &&
                  offsetof(TData, StrValue) == 8 && offsetof(TData, RealValue) == 16 && offsetof(TData, NextLink) == 24,
              "TData layout");
ZEMATH_LAYOUT(sizeof(TDllData) == 2 * sizeof(void*) && offsetof(TDllData, Kind) == 0 &&
                  offsetof(TDllData, ValuePtr) == sizeof(void*),
              "TDllData layout");
ZEMATH_LAYOUT(sizeof(THostRecord) == 4 * sizeof(void*) && offsetof(THostRecord, UserValue) == 0 &&
                  offsetof(THostRecord, EventProc) == sizeof(void*) &&
                  offsetof(THostRecord, DataProc) == 2 * sizeof(void*) &&
                  offsetof(THostRecord, Project) == 3 * sizeof(void*),
              "THostRecord layout");
ZEMATH_LAYOUT(sizeof(TZeErrorInfo) == 2 * sizeof(void*) + 8 && offsetof(TZeErrorInfo, Kind) == 0 &&
                  offsetof(TZeErrorInfo, Code) == 4 && offsetof(TZeErrorInfo, Position) == 8 &&
                  offsetof(TZeErrorInfo, Reason) == sizeof(void*) + 8,
              "TZeErrorInfo layout");

/* Codes of TZeErrorInfo for the failures that no error object of the
 * library's describes. */
#define ZEMATH_CODE_HOST_EXCEPTION 240  /* host code threw something else */
#define ZEMATH_CODE_REFUSED_REQUEST 241 /* a request from inside the evaluation */

/* SEH exception codes of the Windows build (see Errors). */
#define ZEMATH_EXCEPTION_NO_MEMORY 0xE05A4D01u
#define ZEMATH_EXCEPTION_INTERNAL 0xE05A4D02u

/* The plain interface (C convention). */

/* Creates the project and installs the procedures; replaces any earlier
 * plain project. */
void ZEMATH_CDECL DllInit(TPlainHostProc event_proc, TPlainHostProc data_proc, uintptr_t user_value)
    ZEMATH_SYMBOL(DllInit);
/* Calls method point index with the value; the record is only read. */
void ZEMATH_CDECL doWork(const TDllData* data, uint32_t index) ZEMATH_SYMBOL(doWork);
/* Reads variable point index: the record is the request and receives the
 * answer (kind and the address of a value kept until the next GetVar). */
void ZEMATH_CDECL GetVar(TDllData* data, uint32_t index) ZEMATH_SYMBOL(GetVar);

/* The error details (C convention) of the last request of record's project
 * (NULL: the plain interface's project), stored in *info. */
void ZEMATH_CDECL zeErrorInfo(const THostRecord* record, TZeErrorInfo* info) ZEMATH_SYMBOL(zeErrorInfo);

#ifdef ZEMATH_REGISTER
/* The environment interface (register convention). */

/* Creates a project with its own host record and stores the record's address
 * in *host. */
void ZEMATH_REGISTER _ze_DllInit(TEnvHostProc event_proc, TEnvHostProc data_proc, uintptr_t user_value,
                                 THostRecord** host) ZEMATH_SYMBOL(_ze_DllInit);
/* Calls method point index of host's project with the host's own record. */
void ZEMATH_REGISTER _ze_doWork(TData* value, uint32_t index, THostRecord* host) ZEMATH_SYMBOL(_ze_doWork);
/* Reads variable point index of host's project into the record. */
void ZEMATH_REGISTER _ze_GetVar(TData* value, uint32_t index, THostRecord* host) ZEMATH_SYMBOL(_ze_GetVar);
/* Stores the addresses of the four point-list texts (the event point names,
 * the method point names, and two texts that are always absent), each a
 * zero-terminated text with CR LF between names, or null. */
void ZEMATH_REGISTER _ze_PointsInfo(const char** str1, const char** str2, const char** str3, const char** str4)
    ZEMATH_SYMBOL(_ze_PointsInfo);
/* Stores the library's icon: an HICON on Windows (loaded afresh on each
 * call), the address of the embedded .ico file data on Linux; null if none. */
void ZEMATH_REGISTER _ze_Icon(void** icon) ZEMATH_SYMBOL(_ze_Icon);
#endif /* ZEMATH_REGISTER */

/* The same, as pointer types for a host that resolves the exports at run
 * time. */
typedef void(ZEMATH_CDECL* TDllInitExport)(TPlainHostProc, TPlainHostProc, uintptr_t);
typedef void(ZEMATH_CDECL* TDoWorkExport)(const TDllData*, uint32_t);
typedef void(ZEMATH_CDECL* TGetVarExport)(TDllData*, uint32_t);
typedef void(ZEMATH_CDECL* TZeErrorInfoExport)(const THostRecord*, TZeErrorInfo*);
#ifdef ZEMATH_REGISTER
typedef void(ZEMATH_REGISTER* TZeDllInitExport)(TEnvHostProc, TEnvHostProc, uintptr_t, THostRecord**);
typedef void(ZEMATH_REGISTER* TZeDoWorkExport)(TData*, uint32_t, THostRecord*);
typedef void(ZEMATH_REGISTER* TZeGetVarExport)(TData*, uint32_t, THostRecord*);
typedef void(ZEMATH_REGISTER* TZePointsInfoExport)(const char**, const char**, const char**, const char**);
typedef void(ZEMATH_REGISTER* TZeIconExport)(void**);
#endif

#if defined(ZEMATH_64) && !defined(ZEMATH_MSVC)
/* For a 64-bit host that sets its floating-point settings through MXCSR
 * (_controlfp, _control87, _fpreset on x86-64): copies MXCSR's rounding mode
 * and exception masks into the calling thread's x87 control word, which the
 * library follows, and keeps the word's precision. Call it once after
 * changing MXCSR. If the new word unmasks an x87 exception flag that is up,
 * the x87 flags are cleared first (fnclex), as before loading any word that
 * unmasks: such a flag would otherwise fail the next request, or trap at the
 * host's own next x87 instruction. Not an export: inline, for GCC and clang.
 * MSVC x64 has no inline assembly: a host built with it computes under the
 * x87 word its thread started with (0x027F on Windows), unless it loads
 * another by other means. */
static inline void zeCopyMxcsrToX87(void) {
  uint32_t mxcsr;
  uint16_t cw, sw;
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  /* MXCSR: masks in bits 7-12 and rounding in bits 13-14, in the x87 word's
   * order and encoding (masks in bits 0-5, rounding in bits 10-11). */
  cw = (uint16_t)((cw & ~0x0C3Fu) | ((mxcsr >> 7) & 0x3Fu) | (((mxcsr >> 13) & 3u) << 10));
  __asm__ __volatile__("fnstsw %0" : "=a"(sw));
  if (sw & ~cw & 0x3Fu) __asm__ __volatile__("fnclex");
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
}
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZEMATH_H */
