// Windows binding of the maker's library CSP2.dll, by ordinal only.
// Free of wx so it can be built and tested on its own.
#ifdef _WIN32
#include "scanner/bound_scanner_library.h"
#include "scanner/scanner_library_windows.h"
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

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size) - 1);
    return utf8;
}

class WindowsScannerLibrary : public BoundScannerLibrary<int>
{
public:
    std::string LibraryName() const override { return "CSP2.dll"; }

    WindowsScannerLibrary()
    {
        module = LoadBesideProgram();
        if (!module)
            module = LoadLibraryW(L"CSP2.dll");
        if (!module) {
            // without its trailing separator, as the user reads it
            const std::wstring folder = ProgramFolder();
            libraryFolder = Utf8(folder.empty() ? folder : folder.substr(0, folder.size() - 1));
            Tell(L"The scanner cannot be read: CSP2.dll, the scanner maker's library, was found neither in " +
                 ProgramFolder() +
                 L" nor on the system's search path. Copy CSP2.dll into that folder (or install with "
                 L"CSP2DLL=<its path>) and start the program again.");
            return;
        }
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
        const std::wstring folder = ProgramFolder();
        return folder.empty() ? nullptr : LoadLibraryW((folder + L"CSP2.dll").c_str());
    }

    /// The program's folder with its trailing separator; empty when unknown.
    static std::wstring ProgramFolder()
    {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::wstring();
        std::wstring folder(path, length);
        folder.erase(folder.find_last_of(L"\\/") + 1);
        return folder;
    }

    template <typename Function>
    bool Bind(Function& function, int ordinal)
    {
        function = reinterpret_cast<Function>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
        if (function)
            return true;
        // Only the first gap is told: the library is not used at all.
        wchar_t path[MAX_PATH] = L"CSP2.dll";
        GetModuleFileNameW(module, path, MAX_PATH);
        wrongFile = Utf8(path);
        Tell(L"The scanner cannot be read: " + std::wstring(path) + L" has no operation with ordinal " +
             std::to_wstring(ordinal) + L"; it is not the scanner maker's CSP2.dll. Replace it with that one.");
        return false;
    }

    /// In the log now; in a box when a scanner is plugged in.
    void Tell(const std::wstring& message)
    {
        LogScannerLibraryProblem(message);
        whyNotLoaded = Utf8(message);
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
