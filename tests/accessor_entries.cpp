// Accessor entries written by hand in assembly, the provider's side of the
// register convention: the arguments are taken from the registers (and, on
// i386, the stack) the convention puts them in, whatever our compiler thinks
// the convention is. i386: EAX, EDX, ECX and, for GetCell, the stack; x86-64
// the platform's own: RDI, RSI, RDX, RCX on Linux, RCX, RDX, R8, R9 on Win64.
// Each entry writes what it found on entry into fixture_log and answers from
// it.
//
// It is a top-level asm block, so the file builds with the C++ compiler on
// every target. The log is reached PC-relative (no text relocation in a
// position-independent executable). Its layout, mirrored by AccessorLog in
// argref_test.cpp (keep the two in step):
//   0  calls        number of entry calls so far; call n is logged in slot n & 3
//   4  result       EAX on return from fixture_get_item (only AL may count)
//   8  answer_kind  written into the output record (byte 0), with
//   12 answer_int   its IntValue (byte 4) and
//   16 answer_real  its RealValue (bytes 16-23)
//   32 slots        4 slots of 48 bytes (i386) or 64 (x86-64):
//      i386 x86-64
//        0     0    the first argument (EAX; RDI or RCX)
//        4     8    the second (EDX; RSI or RDX)
//        8    16    the third (ECX; RDX or R8)
//       12    24    the stack pointer on entry
//       16    32    the fourth: GetCell's output record (i386: the stack word
//                   above the return address; RCX or R9)
//       20    40    the FPU control word
//       22    42    the index record's kind (GetItem)
//       23    43    the output record's kind on entry
//       24    48    the index record's real (GetItem)
//       32    56    which entry ran (1 GetItem, 2 GetCell)

#ifdef __i386__
asm(R"(
    .text

# uint8 GetItem(context: EAX, index record: EDX, output record: ECX)
    .globl fixture_get_item
fixture_get_item:
    pushl %ebx
    pushl %esi
    call  1f
1:  popl  %ebx
    addl  $fixture_log-1b, %ebx
    movl  (%ebx), %esi
    andl  $3, %esi
    imull $48, %esi, %esi
    leal  32(%ebx,%esi), %esi
    movl  %eax, 0(%esi)
    movl  %edx, 4(%esi)
    movl  %ecx, 8(%esi)
    leal  8(%esp), %eax
    movl  %eax, 12(%esi)
    movl  12(%esp), %eax
    movl  %eax, 16(%esi)
    fnstcw 20(%esi)
    movb  (%edx), %al
    movb  %al, 22(%esi)
    movl  16(%edx), %eax
    movl  %eax, 24(%esi)
    movl  20(%edx), %eax
    movl  %eax, 28(%esi)
    movb  (%ecx), %al
    movb  %al, 23(%esi)
    movl  $1, 32(%esi)
    incl  (%ebx)
    movb  8(%ebx), %al
    movb  %al, (%ecx)
    movl  12(%ebx), %eax
    movl  %eax, 4(%ecx)
    movl  16(%ebx), %eax
    movl  %eax, 16(%ecx)
    movl  20(%ebx), %eax
    movl  %eax, 20(%ecx)
    movl  4(%ebx), %eax
    popl  %esi
    popl  %ebx
    ret

# GetCell(context: EAX, x: EDX, y: ECX, output record: the stack), which
# removes its stack argument itself.
    .globl fixture_get_cell
fixture_get_cell:
    pushl %ebx
    pushl %esi
    call  1f
1:  popl  %ebx
    addl  $fixture_log-1b, %ebx
    movl  (%ebx), %esi
    andl  $3, %esi
    imull $48, %esi, %esi
    leal  32(%ebx,%esi), %esi
    movl  %eax, 0(%esi)
    movl  %edx, 4(%esi)
    movl  %ecx, 8(%esi)
    leal  8(%esp), %eax
    movl  %eax, 12(%esi)
    movl  12(%esp), %ecx
    movl  %ecx, 16(%esi)
    fnstcw 20(%esi)
    movb  (%ecx), %al
    movb  %al, 23(%esi)
    movl  $2, 32(%esi)
    incl  (%ebx)
    movb  8(%ebx), %al
    movb  %al, (%ecx)
    movl  12(%ebx), %eax
    movl  %eax, 4(%ecx)
    movl  16(%ebx), %eax
    movl  %eax, 16(%ecx)
    movl  20(%ebx), %eax
    movl  %eax, 20(%ecx)
    movl  $0xDEADBEEF, %eax
    popl  %esi
    popl  %ebx
    ret   $4

    .data
    .balign 8
    .globl fixture_log
fixture_log:
    .space 224
    .text
)");
#endif  // __i386__

#ifdef __x86_64__
#ifdef _WIN32
#define ZE_ARG0 "%rcx"
#define ZE_ARG1 "%rdx"
#define ZE_ARG2 "%r8"
#define ZE_ARG3 "%r9"
#else
#define ZE_ARG0 "%rdi"
#define ZE_ARG1 "%rsi"
#define ZE_ARG2 "%rdx"
#define ZE_ARG3 "%rcx"
#endif

// Only RAX, R10 and R11 are used besides the arguments: scratch registers in
// both conventions, so nothing needs saving. R10 holds the log, R11 the slot.
// clang-format off
#define ZE_SLOT                                 \
  "    leaq  fixture_log(%rip), %r10\n"         \
  "    movl  (%r10), %r11d\n"                   \
  "    andl  $3, %r11d\n"                       \
  "    imull $64, %r11d, %r11d\n"               \
  "    leaq  32(%r10,%r11), %r11\n"             \
  "    movq  " ZE_ARG0 ", 0(%r11)\n"            \
  "    movq  " ZE_ARG1 ", 8(%r11)\n"            \
  "    movq  " ZE_ARG2 ", 16(%r11)\n"           \
  "    movq  %rsp, 24(%r11)\n"                  \
  "    movq  " ZE_ARG3 ", 32(%r11)\n"           \
  "    fnstcw 40(%r11)\n"
// Writes the answer into the output record at OUT and counts the call.
#define ZE_ANSWER(OUT)                          \
  "    incl  (%r10)\n"                          \
  "    movb  8(%r10), %al\n"                    \
  "    movb  %al, (" OUT ")\n"                  \
  "    movl  12(%r10), %eax\n"                  \
  "    movl  %eax, 4(" OUT ")\n"                \
  "    movq  16(%r10), %rax\n"                  \
  "    movq  %rax, 16(" OUT ")\n"

asm("    .text\n"
    // uint8 GetItem(context, index record, output record)
    "    .globl fixture_get_item\n"
    "fixture_get_item:\n"
    ZE_SLOT
    "    movb  (" ZE_ARG1 "), %al\n"
    "    movb  %al, 42(%r11)\n"
    "    movq  16(" ZE_ARG1 "), %rax\n"
    "    movq  %rax, 48(%r11)\n"
    "    movb  (" ZE_ARG2 "), %al\n"
    "    movb  %al, 43(%r11)\n"
    "    movl  $1, 56(%r11)\n"
    ZE_ANSWER(ZE_ARG2)
    "    movl  4(%r10), %eax\n"
    "    ret\n"
    // GetCell(context, x, y, output record)
    "    .globl fixture_get_cell\n"
    "fixture_get_cell:\n"
    ZE_SLOT
    "    movb  (" ZE_ARG3 "), %al\n"
    "    movb  %al, 43(%r11)\n"
    "    movl  $2, 56(%r11)\n"
    ZE_ANSWER(ZE_ARG3)
    "    movl  $0xDEADBEEF, %eax\n"
    "    ret\n"
    "    .data\n"
    "    .balign 8\n"
    "    .globl fixture_log\n"
    "fixture_log:\n"
    "    .space 288\n"
    "    .text\n");
// clang-format on
#endif  // __x86_64__
