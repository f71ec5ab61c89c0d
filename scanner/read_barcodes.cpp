// One read-out of the scanner's memory through the maker's library.
// Kept free of wx: the Windows build tests this file without it.
#include "scanner/read_barcodes.h"
#include <cstring>

namespace {
constexpr int kPacketBufferSize = 257;  // a packet is at most 256 bytes
constexpr int kTimeTextSize = 31;       // 30 characters and the terminator
constexpr int kTimeStampBytes = 4;

BarcodeRecord DecodePacket(ScannerLibrary& library, const unsigned char* packet, bool withText,
                           bool withTime, char* timeText)
{
    const int length = packet[0];  // bytes after the length byte, unsigned
    const int timeBytes = withTime ? kTimeStampBytes : 0;
    BarcodeRecord record;
    // A packet too short for its own fields would make us read before its
    // start; it still counts as a barcode, but with empty fields.
    if (length < 1 + timeBytes)
        return record;
    if (withText)
        record.data.assign(reinterpret_cast<const char*>(packet + 2), length - 1 - timeBytes);
    if (withTime) {
        // Zeroed for every packet so a library that writes nothing cannot
        // hand this record the previous record's time.
        std::memset(timeText, 0, kTimeTextSize);
        library.FormatTimeStamp(packet + length - 3, timeText, kTimeTextSize);
        record.time.assign(timeText, strnlen(timeText, kTimeTextSize - 1));
    }
    return record;
}
}

ReadOutcome ReadBarcodes(ScannerLibrary& library, const std::wstring& deviceClean, BarcodeList& records,
                         const KeepBatch& keep)
{
    ReadOutcome outcome;
    if (library.BeginReadOut() == 0)
        return outcome;

    const int count = library.StoredBarcodeCount();
    const bool withText = library.TextFlag() == 1;
    const bool withTime = library.TimeStampFlag() == 1;
    outcome.stored = count > 0 ? count : 0;

    char timeText[kTimeTextSize] = {};
    unsigned char packet[kPacketBufferSize];
    BarcodeList batch;
    for (int index = 0; index < count; ++index) {
        bool copied = false;
        // a second try rides out a transient glitch on the line
        for (int attempt = 0; attempt < 2 && !copied; ++attempt) {
            std::memset(packet, 0, sizeof packet);
            copied = library.CopyPacket(packet, index, kPacketBufferSize) > 0;
        }
        if (copied)
            batch.push_back(DecodePacket(library, packet, withText, withTime, timeText));
        else
            outcome.skipped.push_back(index);
    }

    // Cleared only once the batch is stored elsewhere. A packet that failed
    // twice does not hold that back (an unplugged scanner cannot be cleared
    // anyway), but a read-out that got nothing at all proves nothing.
    outcome.kept = !batch.empty() && (!keep || keep(batch));
    const bool safe = outcome.kept || outcome.stored == 0;
    if (deviceClean == L"1" && safe) {
        library.ClearStoredBarcodes();
        outcome.cleared = true;
    }
    library.EndReadOut();

    records.insert(records.end(), batch.begin(), batch.end());
    return outcome;
}

LateClear ClearIfUnchanged(ScannerLibrary& library, const ScannerPort& port, int stored)
{
    if (library.OpenScannerPort(port) < 0 || library.BeginReadOut() == 0)
        return LateClear::NotOpened;
    const bool same = library.StoredBarcodeCount() == stored;
    if (same)
        library.ClearStoredBarcodes();
    library.EndReadOut();
    return same ? LateClear::Cleared : LateClear::CountChanged;
}
