// Accessor entries written by hand in assembly, the provider's side of the
// register convention: the arguments are taken from EAX, EDX, ECX and, for
// GetCell, the stack, whatever our compiler thinks the convention is. Each
// entry writes what it found on entry into fixture_log and answers from it.
//
// It is a top-level asm block, so the file builds with the C++ compiler on
// both targets. The log is reached PC-relative (no text relocation in a
// position-independent executable). Its layout, mirrored by AccessorLog in
// argref_test.cpp (keep the two in step):
//   0  calls        number of entry calls so far; call n is logged in slot n & 3
//   4  result       EAX on return from fixture_get_item (only AL may count)
//   8  answer_kind  written into the output record (byte 0), with
//   12 answer_int   its IntValue (byte 4) and
//   16 answer_real  its RealValue (bytes 16-23)
//   32 slots        4 slots of 48 bytes:
//      0 EAX, 4 EDX, 8 ECX, 12 ESP on entry, 16 the stack word above the
//      return address, 20 the FPU control word, 22 the index record's kind
//      (GetItem), 23 the output record's kind on entry, 24 the index record's
//      real (GetItem), 32 which entry ran (1 GetItem, 2 GetCell)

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
