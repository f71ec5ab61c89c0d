#pragma once
// Calling a function of the maker's library whatever its calling convention; the
// caller gives a bound function pointer and the arguments.
#include <cstdint>
#include <type_traits>

#if defined(__i386__)
/// Calls function with count 32-bit arguments (args[0] first) and puts the
/// stack pointer back itself afterwards, so a callee that pops its own
/// arguments (stdcall) and one that leaves them (cdecl) both return safely.
extern "C" int CallRestoringStack(const void* function, int count, const std::uint32_t* args);
#endif

namespace library_call_detail {
template <typename T>
std::uint32_t Word(T value)
{
    static_assert(sizeof(T) <= sizeof(std::uint32_t), "each argument must fit a 32-bit stack slot");
    if constexpr (std::is_pointer<T>::value)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}
}  // namespace library_call_detail

/// Calls a function of the scanner maker's library. Nothing says whether it
/// uses the C or the stdcall convention; on 32-bit x86 a wrong guess would
/// corrupt the stack, so the call goes through CallRestoringStack there.
template <typename... Parameters, typename... Arguments>
int CallLibrary(int (*function)(Parameters...), Arguments... arguments)
{
#if defined(__i386__)
    const std::uint32_t words[] = {library_call_detail::Word<Parameters>(arguments)..., 0};
    return CallRestoringStack(reinterpret_cast<const void*>(function), sizeof...(Parameters), words);
#else
    return function(arguments...);
#endif
}
