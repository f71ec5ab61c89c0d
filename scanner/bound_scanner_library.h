#pragma once
// The maker's library once its nine functions are bound, shared by the platform
// bindings; each binding loads the library, fills the pointers and names a port.
#include "scanner/library_call.h"
#include "scanner/scanner_library.h"

/// The maker's library once its nine functions are bound; the platform files
/// only load the library and fill the pointers. Every call on a library that
/// did not load fails harmlessly, so a scan cycle then reads nothing.
/// Every call goes through CallLibrary, which survives either calling convention.
template <typename PortArgument>
class BoundScannerLibrary : public ScannerLibrary
{
public:
    bool IsLoaded() const override { return loaded; }
    std::string WhyNotLoaded() const override { return loaded ? std::string() : whyNotLoaded; }
    std::string LibraryFolder() const override { return loaded ? std::string() : libraryFolder; }
    std::string WrongFile() const override { return loaded ? std::string() : wrongFile; }
    int OpenScannerPort(const ScannerPort& port) override { return loaded ? CallLibrary(openPort, Argument(port)) : -1; }
    int BeginReadOut() override { return loaded ? CallLibrary(beginReadOut) : 0; }
    int StoredBarcodeCount() override { return loaded ? CallLibrary(storedBarcodeCount) : 0; }
    int TextFlag() override { return loaded ? CallLibrary(textFlag) : 0; }
    int TimeStampFlag() override { return loaded ? CallLibrary(timeStampFlag) : 0; }
    int CopyPacket(unsigned char* buffer, int index, int size) override
    {
        return loaded ? CallLibrary(copyPacket, buffer, index, size) : 0;
    }
    int FormatTimeStamp(const unsigned char* packed, char* out, int size) override
    {
        return loaded ? CallLibrary(formatTimeStamp, packed, out, size) : 0;
    }
    int ClearStoredBarcodes() override { return loaded ? CallLibrary(clearStoredBarcodes) : 0; }
    int EndReadOut() override { return loaded ? CallLibrary(endReadOut) : 0; }

protected:
    /// What the platform's library takes to name a port.
    virtual PortArgument Argument(const ScannerPort& port) const = 0;

    bool loaded = false;
    std::string whyNotLoaded;
    std::string libraryFolder;
    std::string wrongFile;
    int (*openPort)(PortArgument) = nullptr;
    int (*beginReadOut)() = nullptr;
    int (*storedBarcodeCount)() = nullptr;
    int (*textFlag)() = nullptr;
    int (*timeStampFlag)() = nullptr;
    int (*copyPacket)(unsigned char*, int, int) = nullptr;
    int (*formatTimeStamp)(const unsigned char*, char*, int) = nullptr;
    int (*clearStoredBarcodes)() = nullptr;
    int (*endReadOut)() = nullptr;
};
