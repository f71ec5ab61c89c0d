#pragma once
// The maker's library as the program uses it: nine operations behind an interface
// that the platform binding, the simulator and the tests' fakes implement.
#include "scanner/scanner_port.h"
#include <memory>
#include <string>

/// The scanner maker's communication library: the nine operations the program uses.
/// Windows binds CSP2.dll by ordinal; Linux binds a shared object by symbol name.
class ScannerLibrary
{
public:
    virtual ~ScannerLibrary() = default;

    virtual bool IsLoaded() const = 0;
    /// When not loaded: what is missing and where it was looked for, for the
    /// user (UTF-8). Empty when loaded.
    virtual std::string WhyNotLoaded() const { return std::string(); }
    /// The file name of the maker's library on this system.
    virtual std::string LibraryName() const { return std::string(); }
    /// When no library was found: the program's own folder for it (UTF-8).
    virtual std::string LibraryFolder() const { return std::string(); }
    /// When the file found is not the maker's library: its path (UTF-8).
    virtual std::string WrongFile() const { return std::string(); }
    virtual int OpenScannerPort(const ScannerPort& port) = 0;                 // ordinal 36; < 0: unusable
    virtual int BeginReadOut() = 0;                                           // ordinal 2; 0: failed
    virtual int StoredBarcodeCount() = 0;                                     // ordinal 22
    virtual int TextFlag() = 0;                                               // ordinal 5
    virtual int TimeStampFlag() = 0;                                          // ordinal 14
    virtual int CopyPacket(unsigned char* buffer, int index, int size) = 0;   // ordinal 11; > 0: copied
    virtual int FormatTimeStamp(const unsigned char* packed, char* out, int size) = 0;  // ordinal 37
    virtual int ClearStoredBarcodes() = 0;                                    // ordinal 1
    virtual int EndReadOut() = 0;                                             // ordinal 24
};

/// The platform's binding of the maker's library. Never null; when the library
/// cannot be loaded every OpenScannerPort fails, so a scan cycle reads nothing.
/// Linux looks beside the program (a build folder, an unpacked archive), then in
/// its own library folder <prefix>/lib/korvel-scanner, then on the system's
/// library search path; Windows beside the program, then on the DLL search path.
std::unique_ptr<ScannerLibrary> LoadScannerLibrary();

/// When a scanner is there but the library is not: logs what is missing and
/// where it was looked for, and gives the words for the user's box (UTF-8)
/// once per run; empty otherwise.
std::string ScannerLibraryMissingNotice(const ScannerLibrary& library);
