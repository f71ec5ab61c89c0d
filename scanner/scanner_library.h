#pragma once
#include "scanner/scanner_port.h"
#include <memory>

/// The scanner maker's communication library: the nine operations the program uses.
/// Windows binds CSP2.dll by ordinal; Linux binds a shared object by symbol name.
class ScannerLibrary
{
public:
    virtual ~ScannerLibrary() = default;

    virtual bool IsLoaded() const = 0;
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
std::unique_ptr<ScannerLibrary> LoadScannerLibrary();
