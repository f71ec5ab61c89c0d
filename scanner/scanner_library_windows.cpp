// Windows binding of the maker's library CSP2.dll, by ordinal only.
// Free of wx so it can be built and tested on its own.
#ifdef _WIN32
#include "scanner/bound_scanner_library.h"
#include <string>
#include <windows.h>

namespace {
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

class WindowsScannerLibrary : public BoundScannerLibrary<int>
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

    // CSP2.dll takes the COM port's number
    int Argument(const ScannerPort& port) const override { return port.number; }

    HMODULE module = nullptr;
};
}

std::unique_ptr<ScannerLibrary> LoadScannerLibrary()
{
    return std::make_unique<WindowsScannerLibrary>();
}
#endif
