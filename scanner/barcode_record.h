#pragma once
// One barcode as the scanner stored it, and a batch of them in the scanner's order.
// Plain bytes; asks nothing of others.
#include <string>
#include <vector>

/// One stored barcode. Both fields are raw bytes: no character-set conversion.
struct BarcodeRecord
{
    std::string time;  // time-stamp text from the scanner library, at most 30 chars
    std::string data;  // the barcode's bytes, at most 254

    bool operator==(const BarcodeRecord& o) const { return time == o.time && data == o.data; }
};

using BarcodeList = std::vector<BarcodeRecord>;
