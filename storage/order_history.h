#pragma once
// Every recorded order of the history folder and how its last upload ended.
// The outcome lives on the history file's root element (attributes "outcome"
// and "attempted"), so a file and its outcome are always replaced together and
// an earlier order kept under a numbered name keeps its own.
#include "scanner/barcode_record.h"
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

enum class OrderOutcome { Unknown, NotSent, Sent, SentPartly, Refused, ShopError, NotReached };

/// The outcome an upload's result code gives (an HTTP status, 0 for no answer).
OrderOutcome OutcomeOfCode(int code);

/// True for outcomes that leave the order with the user still to send.
bool NeedsSending(OrderOutcome outcome);

/// One history file, as far as its first few KiB tell.
struct OrderSummary
{
    wxString path;
    wxDateTime recorded;  // when the order was recorded (the file's time for older files)
    OrderOutcome outcome = OrderOutcome::Unknown;
    int status = -1;      // HTTP status of the last attempt, 0 for no answer, -1 for none recorded
    wxDateTime attempted;
};

/// The root element's attributes a new history file starts with.
std::string NewOrderRootAttributes(const wxDateTime& recorded);

/// The orders of the history folder: not-sent ones first, each group newest
/// first. Reads only the head of each file, so a large one costs no more.
std::vector<OrderSummary> ListOrders();

/// How many orders still need sending; reads only the head of each file.
int CountOrdersNotSent();

/// The barcodes of one order with their time stamps, reading at most the
/// history's size limit; false (with an empty list) when it cannot be read.
/// Says nothing: the caller tells the user.
bool ReadOrderQuietly(const wxString& path, BarcodeList& records, wxString* why = nullptr);

/// Stores the result of an upload attempt of the order at path, with the time
/// of the attempt. False (after an error message naming the file) when the
/// file could not be rewritten; its barcodes stay as they were.
bool RecordOutcome(const wxString& path, int code, const wxDateTime& when);
