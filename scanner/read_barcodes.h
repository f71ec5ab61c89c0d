#pragma once
// One read-out of an opened scanner through the maker's library, and the late clear
// of a scanner whose batch only the shop holds. The caller says when a batch is stored.
#include "scanner/barcode_record.h"
#include "scanner/scanner_library.h"
#include <functional>
#include <string>
#include <vector>

/// Called with the whole batch before the scanner may be cleared; returns
/// whether the batch is safely stored. The scanner is cleared only then.
/// Not called when nothing was read.
using KeepBatch = std::function<bool(const BarcodeList&)>;

/// What one read-out did besides filling the records.
struct ReadOutcome
{
    int stored = 0;            // the scanner's own count at the read-out; 0 when it could not begin
    std::vector<int> skipped;  // packet indices that failed twice and gave no record
    bool kept = false;         // keep stored the batch
    bool cleared = false;      // the scanner was told to forget its barcodes
};

/// One complete read-out of an opened scanner. Appends a record per packet;
/// a packet that cannot be copied is tried once more, then skipped. Clears the
/// scanner only when deviceClean is exactly "1", keep (when given) stored the
/// batch and at least one packet was read (or none was stored); ends the
/// exchange whenever BeginReadOut succeeded.
ReadOutcome ReadBarcodes(ScannerLibrary& library, const std::wstring& deviceClean, BarcodeList& records,
                         const KeepBatch& keep = KeepBatch());

enum class LateClear { Cleared, NotOpened, Changed };

/// For a batch that reached the shop but could not be stored on disk: opens
/// the port again and clears the scanner, but only when every packet it holds
/// reads back exactly as `posted` (data and time), so no other barcode is lost.
LateClear ClearIfUnchanged(ScannerLibrary& library, const ScannerPort& port, const BarcodeList& posted);
