#pragma once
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
bool WriteHistory(UserPreferences& prefs, const BarcodeList& records);

/// Same, for a given moment (tests).
bool WriteHistoryAt(UserPreferences& prefs, const BarcodeList& records, const wxDateTime& now);

/// Reads the barcodes of the last order; 0 when read, -1 when nothing to read.
int ReadLastOrder(const UserPreferences& prefs, BarcodeList& records);
