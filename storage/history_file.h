#pragma once
// The history files: writing a batch as the day's order, the orders left out, and
// reading an order's barcodes back. The last order's path lives in the preferences given.
#include "scanner/barcode_record.h"
#include "storage/user_preferences.h"
#include <wx/datetime.h>

/// <user data>/history, where every recorded order lies.
wxString HistoryFolder();

/// Name of the day's history file, e.g. "5_3_2013.xml".
wxString HistoryFileName(const wxDateTime& day);

/// Writes the batch as today's history file and makes it the last order.
/// Returns true only when the file is on disk; lastOrder changes only then.
/// An earlier file of the same day is kept under a numbered name first.
/// id, when given, receives the new order's identity.
bool WriteHistory(UserPreferences& prefs, const BarcodeList& records, wxString* id = nullptr);

/// Same, for a given moment (tests).
bool WriteHistoryAt(UserPreferences& prefs, const BarcodeList& records, const wxDateTime& now,
                    wxString* id = nullptr);

/// Records barcodes the user chose not to send as an order of their own,
/// under a numbered name of the day, leaving the last order as it is.
bool WriteLeftOut(const BarcodeList& records, const wxDateTime& now, wxString* id = nullptr);

struct XmlElement;

// A full scanner (about 10 000 barcodes) of the longest, most escaped barcodes
// writes about 21 MB; three times that still reads in well under a second.
const size_t kHistoryMaxBytes = 64 * 1024 * 1024;
// Ten full scanners: 64 MiB of empty elements would otherwise be 16 million records.
const size_t kHistoryMaxRecords = 100000;

/// The bytes of one "Barcode" element of a history file, exactly as scanned
/// (its time is not read: a resend posts only the bytes).
BarcodeRecord HistoryRecord(const XmlElement& element);

/// Reads the barcodes of the last order; 0 when read, -1 when nothing to read.
int ReadLastOrder(const UserPreferences& prefs, BarcodeList& records);
