#pragma once
// The test side of the fake CSP2.dll. The nine scanner operations are
// exported by ordinal only, as in the maker's library; these test controls
// by name. Loading the DLL here keeps it, and its state, alive while the
// program's binding loads and frees it.
#include <windows.h>
#include <stdexcept>
#include <string>

class FakeCsp2
{
public:
    FakeCsp2() : module(LoadLibraryW(L"CSP2.dll"))
    {
        if (!module)
            throw std::runtime_error("the fake CSP2.dll is not beside the test program");
        Bind(reset, "FakeCsp2Reset");
        Bind(serve, "FakeCsp2Serve");
        Bind(addPacket, "FakeCsp2AddPacket");
        Bind(failCopy, "FakeCsp2FailCopy");
        Bind(calls, "FakeCsp2Calls");
        reset();
    }
    ~FakeCsp2() { FreeLibrary(module); }
    FakeCsp2(const FakeCsp2&) = delete;
    FakeCsp2& operator=(const FakeCsp2&) = delete;

    /// What the next read-out sees.
    void Serve(int openResult, int beginResult, int textFlag, int timeStampFlag)
    {
        serve(openResult, beginResult, textFlag, timeStampFlag);
    }
    void AddPacket(const std::string& packet)
    {
        addPacket(reinterpret_cast<const unsigned char*>(packet.data()), static_cast<int>(packet.size()));
    }
    /// CopyPacket fails (returns 0) for this index.
    void FailCopy(int index) { failCopy(index); }
    /// Every call so far, one "Name(arguments)" per line.
    std::string Calls() const
    {
        std::string log(calls(nullptr, 0) + 1, '\0');
        log.resize(calls(&log[0], static_cast<int>(log.size())));
        return log;
    }

private:
    template <typename Function>
    void Bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (!function)
            throw std::runtime_error(std::string("the fake CSP2.dll lacks ") + name);
    }

    HMODULE module;
    void (*reset)(void) = nullptr;
    void (*serve)(int, int, int, int) = nullptr;
    void (*addPacket)(const unsigned char*, int) = nullptr;
    void (*failCopy)(int) = nullptr;
    int (*calls)(char*, int) = nullptr;
};
