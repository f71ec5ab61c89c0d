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

int ReadBarcodes(ScannerLibrary& library, const std::wstring& deviceClean, BarcodeList& records,
                  const KeepBatch& keep)
{
    if (library.BeginReadOut() == 0)
        return 0;

    const int count = library.StoredBarcodeCount();
    const bool withText = library.TextFlag() == 1;
    const bool withTime = library.TimeStampFlag() == 1;

    char timeText[kTimeTextSize] = {};
    unsigned char packet[kPacketBufferSize];
    BarcodeList batch;
    int uncopied = 0;
    for (int index = 0; index < count; ++index) {
        std::memset(packet, 0, sizeof packet);
        if (library.CopyPacket(packet, index, kPacketBufferSize) <= 0) {
            ++uncopied;
            continue;
        }
        batch.push_back(DecodePacket(library, packet, withText, withTime, timeText));
    }

    // The scanner is cleared only once the batch is stored elsewhere, and not
    // at all when a packet could not be copied: clearing would lose that scan.
    const bool stored = !keep || batch.empty() || keep(batch);
    if (deviceClean == L"1" && stored && uncopied == 0)
        library.ClearStoredBarcodes();
    library.EndReadOut();

    records.insert(records.end(), batch.begin(), batch.end());
    return uncopied;
}
