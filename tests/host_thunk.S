// ze_call_register: calls a routine in the register convention the way a host
// written in assembly would, and measures the stack the routine leaves.
//
//   int32_t ze_call_register(const void* fn, uint32_t eax, uint32_t edx,
//                            uint32_t ecx, const uint32_t* stack, uint32_t count);
//
// C convention. Pushes stack[count - 1] ... stack[0] (stack[0] ends up next to
// the return address), loads EAX, EDX and ECX, calls fn and returns the number
// of bytes the routine left on the stack: 0 when it removed exactly its stack
// arguments, 4 * count when it removed none.

#define CAT_(a, b) a##b
#define CAT(a, b) CAT_(a, b)
#define SYM(name) CAT(__USER_LABEL_PREFIX__, name)

        .text
        .globl SYM(ze_call_register)
#ifdef __linux__
        .type SYM(ze_call_register), @function
#endif
SYM(ze_call_register):
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %esp, %ebp              // arguments from 20(%ebp) on
        movl    36(%ebp), %esi          // stack
        movl    40(%ebp), %edi          // count
        // Align so that the stack is 16-byte aligned once the arguments are
        // pushed, as at any call the compiler makes.
        leal    (,%edi,4), %eax
        subl    %eax, %esp
        andl    $-16, %esp
        addl    %eax, %esp
        movl    %esp, %ebx              // what the routine must leave
1:      testl   %edi, %edi
        jz      2f
        decl    %edi
        pushl   (%esi,%edi,4)
        jmp     1b
2:      movl    24(%ebp), %eax
        movl    28(%ebp), %edx
        movl    32(%ebp), %ecx
        call    *20(%ebp)
        movl    %ebx, %eax              // bytes left behind
        subl    %esp, %eax
        movl    %ebp, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

#ifdef __linux__
        .section .note.GNU-stack, "", @progbits
#endif
