// Windows binding of the maker's library CSP2.dll, by ordinal only.
// Free of wx so it can be built and tested on its own.
#ifdef _WIN32
#include "scanner/scanner_library.h"
#include <string>
#include <windows.h>

namespace {
// CSP2.dll's exports are plain C functions with the C calling convention
// (__cdecl): the caller cleans the stack, so a wrong argument count cannot
// unbalance it. On x64 there is only one convention anyway.
typedef int(__cdecl* OpenPortFn)(int);
typedef int(__cdecl* NoArgFn)(void);
typedef int(__cdecl* CopyPacketFn)(unsigned char*, int, int);
typedef int(__cdecl* FormatTimeFn)(const unsigned char*, char*, int);

enum Ordinal {
    kClearStoredBarcodes = 1,
    kBeginReadOut = 2,
    kTextFlag = 5,
    kCopyPacket = 11,
    kTimeStampFlag = 14,
    kStoredBarcodeCount = 22,
    kEndReadOut = 24,
    kOpenScannerPort = 36,
    kFormatTimeStamp = 37,
};

class WindowsScannerLibrary : public ScannerLibrary
{
public:
    WindowsScannerLibrary()
    {
        module = LoadBesideProgram();
        if (!module)
            module = LoadLibraryW(L"CSP2.dll");
        if (!module)
            return;
        loaded = Bind(openPort, kOpenScannerPort) && Bind(beginReadOut, kBeginReadOut) &&
                 Bind(storedBarcodeCount, kStoredBarcodeCount) && Bind(textFlag, kTextFlag) &&
                 Bind(timeStampFlag, kTimeStampFlag) && Bind(copyPacket, kCopyPacket) &&
                 Bind(formatTimeStamp, kFormatTimeStamp) &&
                 Bind(clearStoredBarcodes, kClearStoredBarcodes) && Bind(endReadOut, kEndReadOut);
    }
    ~WindowsScannerLibrary() override
    {
        if (module)
            FreeLibrary(module);
    }

    bool IsLoaded() const override { return loaded; }
    int OpenScannerPort(const ScannerPort& port) override { return loaded ? openPort(port.number) : -1; }
    int BeginReadOut() override { return loaded ? beginReadOut() : 0; }
    int StoredBarcodeCount() override { return loaded ? storedBarcodeCount() : 0; }
    int TextFlag() override { return loaded ? textFlag() : 0; }
    int TimeStampFlag() override { return loaded ? timeStampFlag() : 0; }
    int CopyPacket(unsigned char* buffer, int index, int size) override
    {
        return loaded ? copyPacket(buffer, index, size) : 0;
    }
    int FormatTimeStamp(const unsigned char* packed, char* out, int size) override
    {
        return loaded ? formatTimeStamp(packed, out, size) : 0;
    }
    int ClearStoredBarcodes() override { return loaded ? clearStoredBarcodes() : 0; }
    int EndReadOut() override { return loaded ? endReadOut() : 0; }

private:
    /// The copy installed with the program first, so no other folder on the
    /// search path can slip in a different CSP2.dll.
    static HMODULE LoadBesideProgram()
    {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        std::wstring folder(path, length);
        folder.erase(folder.find_last_of(L"\\/") + 1);
        return LoadLibraryW((folder + L"CSP2.dll").c_str());
    }

    template <typename Function>
    bool Bind(Function& function, int ordinal)
    {
        function = reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
        return function != nullptr;
    }

    HMODULE module = nullptr;
    bool loaded = false;
    OpenPortFn openPort = nullptr;
    NoArgFn beginReadOut = nullptr;
    NoArgFn storedBarcodeCount = nullptr;
    NoArgFn textFlag = nullptr;
    NoArgFn timeStampFlag = nullptr;
    CopyPacketFn copyPacket = nullptr;
    FormatTimeFn formatTimeStamp = nullptr;
    NoArgFn clearStoredBarcodes = nullptr;
    NoArgFn endReadOut = nullptr;
};
}

std::unique_ptr<ScannerLibrary> LoadScannerLibrary()
{
    return std::make_unique<WindowsScannerLibrary>();
}
#endif
