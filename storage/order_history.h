#pragma once
// Every recorded order of the history folder and how its last upload ended.
// The outcome lives on the history file's root element (attributes "outcome"
// and "attempted"), so a file and its outcome are always replaced together and
// an earlier order kept under a numbered name keeps its own. The attribute
// "order" names the order for good: files are renamed, orders never.
#include "scanner/barcode_record.h"
#include <atomic>
#include <string>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

enum class OrderOutcome { Unknown, NotSent, Sent, SentPartly, Refused, ShopError, NotReached, LeftOut };

/// The outcome an upload's result code gives (an HTTP status, 0 for no answer).
OrderOutcome OutcomeOfCode(int code);

/// True for outcomes that leave the order with the user still to send.
bool NeedsSending(OrderOutcome outcome);

/// One history file, as far as its root element tells.
struct OrderSummary
{
    wxString id;          // the order's identity; never changes
    wxString path;        // where it was found; a later order of the day may move it
    wxDateTime recorded;  // when the order was recorded (the file's time for older files)
    OrderOutcome outcome = OrderOutcome::Unknown;
    int status = -1;      // HTTP status of the last attempt, 0 for no answer, -1 for none recorded
    wxDateTime attempted;
    wxString problem;     // why the outcome reads as unknown; empty when it does not
    std::vector<wxString> alsoIn;  // other files that hold the same order, when listed
};

/// A new order's identity: its time and a random part, unique across copies of the program.
wxString NewOrderId(const wxDateTime& recorded);

/// The root element's attributes a new history file starts with; outcome is
/// "unsent", or "leftout" for barcodes the user chose not to send.
std::string NewOrderRootAttributes(const wxDateTime& recorded, const wxString& id, const char* outcome = "unsent");

/// The orders of the history folder: not-sent ones first, each group newest
/// first. Reads the root of each file (all of an older file without identity).
/// Only regular files are read; others are left out. Files that hold one
/// order are one entry: the file attempted last, the others in alsoIn. Empty
/// once stop is set.
std::vector<OrderSummary> ListOrders(const std::atomic<bool>* stop = nullptr);

/// How many orders still need sending, each counted once.
int CountOrdersNotSent();

/// The order in the file at path; false when it is no regular file.
bool SummariseOrder(const wxString& path, OrderSummary& order);

/// The order called id: at hint when it is still there, else wherever the
/// history folder holds it. False when no file holds it any more.
bool FindOrder(const wxString& id, const wxString& hint, OrderSummary& order);

/// The barcodes of one order with their time stamps, reading at most the
/// history's size limit; false (with an empty list) when it cannot be read.
/// Says nothing: the caller tells the user.
bool ReadOrderQuietly(const wxString& path, BarcodeList& records, wxString* why = nullptr);
/// How many barcodes the order at path holds, read as ReadOrderQuietly reads it.
bool CountOrderBarcodes(const wxString& path, long& count);

/// True when path lies right in the history folder: the only place the program
/// writes orders, and the orders the history window lists.
bool InHistoryFolder(const wxString& path);

/// Stores the result of an upload attempt of the order called id (last seen
/// at hint), with the time of the attempt, in the file's root in the file's own
/// encoding; every other byte stays as it was, and the new bytes replace the
/// file only when they read back as the same order with the new outcome. A file
/// outside the history folder is never written: its outcome is kept beside the
/// history (true). False (after an error message naming the order and the file)
/// when the file could not take it; the file is then left untouched and the
/// outcome kept beside the history where it can be.
bool RecordOutcome(const wxString& id, const wxString& hint, int code, const wxDateTime& when);

/// A history file's bytes with the identity of an order that has none written
/// into its root (as the list derives it), so that a copy keeps it for good;
/// the bytes unchanged when they have one or cannot take it.
std::string WithOrderIdentity(const std::string& bytes);
