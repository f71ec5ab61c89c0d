// The 32-bit call thunk on real i386 execution (built -m32, run under
// qemu-i386): both calling conventions, with 0, 1 and 3 arguments, return
// the callee's result and leave the stack pointer where it was.
// Plain C++, no gtest: the test framework is not built for i386 here.
#include "scanner/library_call.h"
#include <cstdint>
#include <cstdio>
#include <cstring>

#define STDCALL __attribute__((stdcall))
#define CDECL __attribute__((cdecl))

namespace {
int STDCALL StdNone() { return 7; }
int STDCALL StdOne(int port) { return port * 2; }
int STDCALL StdThree(unsigned char* buffer, int index, int size) { return buffer[0] * 10000 + index * 100 + size; }
int CDECL CNone() { return 8; }
int CDECL COne(int port) { return port * 3; }
int CDECL CThree(unsigned char* buffer, int index, int size) { return buffer[0] * 10000 + index * 100 + size + 1; }

/// The callee's result, and in drift how far the stack pointer moved across the call.
template <typename Function, typename... Arguments>
__attribute__((noinline)) int Measure(Function function, std::int32_t& drift, Arguments... arguments)
{
    std::uint32_t before, after;
    asm volatile("mov %%esp, %0" : "=r"(before)::"memory");
    // the binding stores every function as the C convention's pointer type
    using Plain = int (*)(Arguments...);
    const int result = CallLibrary(reinterpret_cast<Plain>(function), arguments...);
    asm volatile("mov %%esp, %0" : "=r"(after)::"memory");
    drift = static_cast<std::int32_t>(after - before);
    return result;
}
}  // namespace

int main()
{
    unsigned char packet[257] = {5};
    struct Case { const char* name; int result; int expected; std::int32_t drift; };
    Case cases[6] = {};
    cases[0] = {"stdcall, 0 arguments", Measure(StdNone, cases[0].drift), 7, 0};
    cases[1] = {"stdcall, 1 argument", Measure(StdOne, cases[1].drift, 21), 42, 0};
    cases[2] = {"stdcall, 3 arguments", Measure(StdThree, cases[2].drift, packet, 3, 257), 50557, 0};
    cases[3] = {"cdecl, 0 arguments", Measure(CNone, cases[3].drift), 8, 0};
    cases[4] = {"cdecl, 1 argument", Measure(COne, cases[4].drift, 21), 63, 0};
    cases[5] = {"cdecl, 3 arguments", Measure(CThree, cases[5].drift, packet, 3, 257), 50558, 0};
    int failed = 0;
    for (const Case& c : cases) {
        const bool ok = c.result == c.expected && c.drift == 0;
        std::printf("%s %s: result %d (expected %d), stack pointer moved by %d bytes\n", ok ? "ok  " : "FAIL", c.name,
                    c.result, c.expected, static_cast<int>(c.drift));
        failed += ok ? 0 : 1;
    }
    std::printf("%d passed, %d failed\n", 6 - failed, failed);
    return failed == 0 ? 0 : 1;
}
