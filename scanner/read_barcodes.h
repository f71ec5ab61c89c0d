#pragma once
#include "scanner/barcode_record.h"
#include "scanner/scanner_library.h"
#include <functional>
#include <string>

/// Called with the whole batch before the scanner may be cleared; returns
/// whether the batch is safely stored. The scanner is cleared only then.
/// Not called when nothing was read.
using KeepBatch = std::function<bool(const BarcodeList&)>;

/// One complete read-out of an opened scanner. Appends a record per packet.
/// Clears the scanner only when deviceClean is exactly "1" and keep (when
/// given) stored the batch; ends the exchange whenever BeginReadOut succeeded.
/// Returns how many stored packets could not be copied (they stay in the scanner).
int ReadBarcodes(ScannerLibrary& library, const std::wstring& deviceClean, BarcodeList& records,
                  const KeepBatch& keep = KeepBatch());
