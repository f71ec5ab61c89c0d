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

/// Copies packets 0..count-1 into batch; a packet is tried twice, then noted in skipped.
void CopyPackets(ScannerLibrary& library, int count, BarcodeList& batch, std::vector<int>& skipped)
{
    const bool withText = library.TextFlag() == 1;
    const bool withTime = library.TimeStampFlag() == 1;
    char timeText[kTimeTextSize] = {};
    unsigned char packet[kPacketBufferSize];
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
            skipped.push_back(index);
    }
}
}

ReadOutcome ReadBarcodes(ScannerLibrary& library, const std::wstring& deviceClean, BarcodeList& records,
                         const KeepBatch& keep)
{
    ReadOutcome outcome;
    if (library.BeginReadOut() == 0)
        return outcome;

    const int count = library.StoredBarcodeCount();
    outcome.stored = count > 0 ? count : 0;
    BarcodeList batch;
    CopyPackets(library, count, batch, outcome.skipped);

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

LateClear ClearIfUnchanged(ScannerLibrary& library, const ScannerPort& port, const BarcodeList& posted)
{
    if (library.OpenScannerPort(port) < 0 || library.BeginReadOut() == 0)
        return LateClear::NotOpened;
    // every packet read again: the same count can be another batch (refilled, or another scanner)
    const int count = library.StoredBarcodeCount();
    BarcodeList now;
    std::vector<int> skipped;
    if (count == static_cast<int>(posted.size()))
        CopyPackets(library, count, now, skipped);
    const bool same = skipped.empty() && now == posted;
    if (same)
        library.ClearStoredBarcodes();
    library.EndReadOut();
    return same ? LateClear::Cleared : LateClear::Changed;
}
