// libcsp2.so and CSP2.dll: a stand-in for the scanner maker's library that
// serves the barcodes of a simulated scanner's memory file (see
// docs/scanner-simulator.md). The DLL exports by ordinal only (csp2.def) and
// takes the COM port's number, as the maker's does.
#include "tools/scanner-simulator/scanner_memory.h"
#include <cstring>
#include <string>

#ifdef _WIN32
#define CSP2_EXPORT extern "C"
#else
#define CSP2_EXPORT extern "C" __attribute__((visibility("default")))
#endif
// Nothing says which calling convention the maker's library uses; the
// simulator is built both ways (KORVEL_CSP2_STDCALL) for the program to meet.
#if defined(_WIN32) && defined(KORVEL_CSP2_STDCALL)
#define CSP2_CALL __stdcall
#else
#define CSP2_CALL
#endif

namespace {
using namespace scanner_sim;

const unsigned char kBarcodeTypeByte = 0;  // what a real scanner keeps at offset 1; unused here
const int kTimeStampBytes = 4;

std::string openedPath;  // the memory file of the open port; empty when none
bool reading = false;
ScannerMemory snapshot;  // the memory as it was when the read-out began
}

#ifdef _WIN32
// COM3 reads the memory file COM3.scanner.
CSP2_EXPORT int CSP2_CALL OpenScannerPort(int port)
{
    const std::string name = "COM" + std::to_string(port);
    const char* device = port > 0 ? name.c_str() : nullptr;
#else
CSP2_EXPORT int CSP2_CALL OpenScannerPort(const char* device)
{
#endif
    openedPath.clear();
    reading = false;
    ScannerMemory memory;
    std::string error;
    if (!device || !*device || !LoadMemory(MemoryPath(device), memory, error) || memory.failOpen)
        return -1;
    openedPath = MemoryPath(device);
    return 0;
}

CSP2_EXPORT int CSP2_CALL BeginReadOut(void)
{
    std::string error;
    reading = !openedPath.empty() && LoadMemory(openedPath, snapshot, error) && !snapshot.failBegin;
    return reading ? 1 : 0;
}

CSP2_EXPORT int CSP2_CALL StoredBarcodeCount(void)
{
    return reading ? static_cast<int>(snapshot.barcodes.size()) : 0;
}

CSP2_EXPORT int CSP2_CALL TextFlag(void)
{
    return reading ? snapshot.textFlag : 0;
}

CSP2_EXPORT int CSP2_CALL TimeStampFlag(void)
{
    return reading ? snapshot.timeStampFlag : 0;
}

/// Packet: L, the type byte, the barcode, then 4 packed time bytes when the
/// time-stamp flag is 1. Returns the packet's size, 0 when not copied.
CSP2_EXPORT int CSP2_CALL CopyPacket(unsigned char* buffer, int index, int size)
{
    if (!reading || !buffer || index < 0 || index >= static_cast<int>(snapshot.barcodes.size()) ||
        snapshot.failPackets.count(index))
        return 0;
    const StoredBarcode& barcode = snapshot.barcodes[static_cast<size_t>(index)];
    const int timeBytes = snapshot.timeStampFlag == 1 ? kTimeStampBytes : 0;
    // L is one byte: longer barcodes are cut, as a scanner's memory would.
    const size_t room = static_cast<size_t>(255 - 1 - timeBytes);
    const size_t dataLength = barcode.data.size() < room ? barcode.data.size() : room;
    const int length = static_cast<int>(1 + dataLength + timeBytes);
    if (size < length + 1)
        return 0;
    buffer[0] = static_cast<unsigned char>(length);
    buffer[1] = kBarcodeTypeByte;
    std::memcpy(buffer + 2, barcode.data.data(), dataLength);
    if (timeBytes && !PackTime(barcode.time, buffer + 2 + dataLength))
        std::memset(buffer + 2 + dataLength, 0, kTimeStampBytes);
    return length + 1;
}

/// "YYYY-MM-DD HH:MM:SS", cut to fit and always terminated.
CSP2_EXPORT int CSP2_CALL FormatTimeStamp(const unsigned char* packed, char* out, int size)
{
    if (!packed || !out || size <= 0)
        return 0;
    const std::string text = UnpackTime(packed);
    const size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<int>(length);
}

CSP2_EXPORT int CSP2_CALL ClearStoredBarcodes(void)
{
    if (!reading)
        return 0;
    // Re-read so switches changed during the read-out survive the clearing.
    ScannerMemory memory;
    std::string error;
    if (!LoadMemory(openedPath, memory, error))
        return 0;
    memory.barcodes.clear();
    return SaveMemory(openedPath, memory, error) ? 1 : 0;
}

CSP2_EXPORT int CSP2_CALL EndReadOut(void)
{
    const bool wasReading = reading;
    reading = false;
    snapshot = ScannerMemory();
    openedPath.clear();
    return wasReading ? 1 : 0;
}
