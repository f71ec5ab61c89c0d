// The 32-bit x86 call thunk of library_call.h. Naked, so no compiler-made
// frame can rely on the stack pointer the callee leaves behind.
#if defined(__i386__)
#include "scanner/library_call.h"

extern "C" __attribute__((naked, cdecl)) int CallRestoringStack(const void*, int, const std::uint32_t*)
{
    asm("push %ebp\n\t"
        "mov %esp, %ebp\n\t"
        "mov 12(%ebp), %ecx\n\t"         // count
        "mov 16(%ebp), %edx\n\t"         // args
        "lea 0(,%ecx,4), %eax\n\t"
        "sub %eax, %esp\n\t"
        "and $-16, %esp\n\t"             // aligned at the call, as the System V ABI wants
        "1:\n\t"
        "test %ecx, %ecx\n\t"
        "jz 2f\n\t"
        "dec %ecx\n\t"
        "mov (%edx,%ecx,4), %eax\n\t"
        "mov %eax, (%esp,%ecx,4)\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *8(%ebp)\n\t"
        "mov %ebp, %esp\n\t"             // whatever the callee popped, or did not
        "pop %ebp\n\t"
        "ret\n\t");
}
#endif
