// The scan cycle and every other upload: find the scanner, read it, record the
// batch, post it, then open the order page or say what went wrong. Each step
// leaves one line in the log (never the password, never a barcode's content),
// so support can tell from the journal why nothing happened.
#include "orders/order_pipeline.h"
#include "localisation/optional_texts.h"
#include "scanner/read_barcodes.h"
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "upload/upload_barcodes.h"
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
/// "1, 4-6": packet indices for the log, one line however many.
wxString IndexRanges(const std::vector<int>& indices)
{
    wxString text;
    for (size_t i = 0; i < indices.size();) {
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
            ++j;
        text += (text.empty() ? "" : ", ") + wxString::Format("%d", indices[i]);
        if (j > i)
            text += wxString::Format("-%d", indices[j]);
        i = j + 1;
    }
    return text;
}

/// The shop's host name, for the note that says where an order goes.
wxString ShopName(const wxString& webserviceUrl)
{
    const wxString host = ShopHost(webserviceUrl);
    return host.empty() ? wxString("the web shop") : host;
}

enum class Taken { No, Proven, Unproven };

/// Whether batch begins with what the shop already took. Only the same
/// non-empty time stamps in the same order prove it: equal codes without times
/// may as well be the same articles scanned again.
Taken AlreadyTaken(const BarcodeList& batch, const BarcodeList& taken)
{
    if (taken.empty() || taken.size() > batch.size())
        return Taken::No;
    bool timed = true;
    for (size_t i = 0; i < taken.size(); ++i) {
        if (batch[i].data != taken[i].data)
            return Taken::No;
        if (batch[i].time.empty() || taken[i].time.empty())
            timed = false;
        else if (batch[i].time != taken[i].time)
            return Taken::No;
    }
    return timed ? Taken::Proven : Taken::Unproven;
}

BarcodeList From(const BarcodeList& list, size_t first)
{
    return BarcodeList(list.begin() + static_cast<std::ptrdiff_t>(first), list.end());
}

void LogReadOut(const ReadOutcome& read, size_t recordCount, const wxString& portText)
{
    if (!read.skipped.empty())
        wxLogMessage("Skipped packet(s) %s of %d on the scanner at %s: they could not be copied, even on a second "
                     "try.",
                     IndexRanges(read.skipped), read.stored, portText);
    if (recordCount == 0 && read.stored == 0)
        wxLogMessage("The scanner at %s holds no barcodes (or could not begin the read-out).", portText);
    else
        wxLogMessage("Read %zu of %d barcode(s) from the scanner at %s.", recordCount, read.stored, portText);
}
}

OrderPipeline::OrderPipeline(OrderHost& host, AppSettings& settings, std::unique_ptr<ScannerLibrary>& library,
                             std::function<int(std::vector<ScannerPort>&)>& findPorts)
    : host(host), settings(settings), library(library), findPorts(findPorts)
{
}

void OrderPipeline::ScanCycle()
{
    // A notification while a result message is open would read and post an
    // uncleared scanner twice: remember it and run once more afterwards.
    if (busy) {
        scanPending = true;
        return;
    }
    RunExclusive([this] { RunOneScanCycle(); });
}

void OrderPipeline::RunExclusive(const std::function<void()>& work)
{
    busy = true;
    scanPending = false;
    work();
    while (scanPending && !host.Ending()) {
        scanPending = false;
        RunOneScanCycle();
    }
    busy = false;
    host.OrdersIdle();
}

void OrderPipeline::ResendLastOrder()
{
    // a click from inside the upload's box or question
    if (busy) {
        wxLogMessage("Resend Last Order was ignored: a scan or resend is still running.");
        return;
    }
    RunExclusive([this] {
        BarcodeList records;
        ReadLastOrder(settings.preferences, records);
        const wxString& path = settings.preferences.lastOrder;
        if (records.empty()) {
            wxLogMessage("Resend Last Order: no last order to send (%s).",
                         path.empty() ? wxString("none recorded yet") : path);
            return;
        }
        OrderSummary order;
        SummariseOrder(path, order);
        // as Send again: what the shop took goes again only when the user says so
        if (order.outcome == OrderOutcome::Sent || order.outcome == OrderOutcome::SentPartly) {
            if (!host.AskSendSentAgain(order) || host.Ending()) {
                wxLogMessage("The order %s was not sent again: the web shop took it already.", order.id);
                return;
            }
        }
        wxLogMessage("Resending the last order %s: %zu barcode(s).", order.id, records.size());
        wxString page;
        const int code = PostOrder(records, page);
        wxString addition;
        NoteOutcome(order.id, path, code, addition);
        // the order history lists only its own folder: this order waits where it was read
        if (!addition.empty() && !InHistoryFolder(path)) {
            addition = FillIn(host.Text("LastOrderOutsideHistory"), {{"file", path}});
            addition.Replace("~", "\n");
        }
        if (!host.Ending()) host.ReportUpload(code, page, addition);
    });
}

void OrderPipeline::SendAgain(const OrderSummary& listed, const BarcodeList& records)
{
    // a second click queued behind the first upload, or one from inside its box
    if (busy) {
        wxLogMessage("Send again was ignored: a scan or resend is still running.");
        return;
    }
    if (records.empty()) return;
    RunExclusive([this, &listed, &records] {
        // the row may be older than the outcome the last upload recorded
        OrderSummary order;
        if (!FindOrder(listed.id, listed.path, order)) order = listed;
        if (order.outcome == OrderOutcome::Sent || order.outcome == OrderOutcome::SentPartly) {
            // Exit while the question is open answers it "Do not send"
            if (!host.AskSendSentAgain(order) || host.Ending()) {
                wxLogMessage("The order %s was not sent again: the web shop took it already.", order.id);
                return;
            }
        }
        wxLogMessage("Sending again the order %s of %zu barcode(s).", order.id, records.size());
        wxString page;
        const int code = PostOrder(records, page);
        wxString addition;
        NoteOutcome(order.id, order.path, code, addition);
        // pressed in the history window: the order is already in front of the user
        if (!addition.empty()) addition = host.Text("OrderKeptInList");
        if (!host.Ending()) host.ReportUpload(code, page, addition);
    });
}

void OrderPipeline::NoteOutcome(const wxString& id, const wxString& path, int code, wxString& addition)
{
    RecordOutcome(id, path, code, wxDateTime::Now());
    host.OrdersChanged();
    if (NeedsSending(OutcomeOfCode(code))) addition = host.Text("OrderKeptInHistory");
}

void OrderPipeline::RunOneScanCycle()
{
    std::vector<ScannerPort> ports;
    findPorts(ports);
    if (ports.empty()) {
        host.ShowScannerPort(wxString());
        wxLogMessage("No scanner is plugged in.");
        return;
    }

    const ScannerPort& port = ports.front();  // the lowest; other scanners are left alone
    const wxString portText = wxString::FromUTF8(port.device.c_str());
    wxLogMessage("Scanner found at %s.", portText);
    host.ShowScannerPort(portText);
    ScannerLibrary& scannerLibrary = *library;

    if (!scannerLibrary.IsLoaded()) {
        // nothing can be read: not a busy port, and not an empty scanner
        const std::string notice = ScannerLibraryMissingNotice(scannerLibrary);
        if (!notice.empty()) host.Warn(wxString::FromUTF8(notice.c_str()));
        return;
    }

    const bool clean = settings.service.deviceClean == "1";
    BarcodeList records;
    ReadOutcome read;
    Taken taken = Taken::No;
    wxString orderId;
    {
        wxBusyCursor busyCursor;
        if (scannerLibrary.OpenScannerPort(port) >= 0) {
            // The batch goes to disk before the scanner may forget it, and the
            // history holds only what this upload posts.
            read = ReadBarcodes(scannerLibrary, settings.service.deviceClean.ToStdWstring(), records,
                                [this, &taken, &orderId](const BarcodeList& batch) {
                                    taken = AlreadyTaken(batch, sentButNotCleared);
                                    if (taken == Taken::Unproven)
                                        return false;  // the user decides first; the scanner keeps it all
                                    const size_t skip = taken == Taken::Proven ? sentButNotCleared.size() : 0;
                                    return skip == batch.size() ||
                                           WriteHistory(settings.preferences, From(batch, skip), &orderId);
                                });
        } else {
            // silent for the user, as every scanner-side failure; the log says why nothing happened
            wxLogMessage("The scanner at %s could not be opened; it may be in use by another program. "
                         "Its barcodes stay on the scanner: close that program and plug the scanner in again.",
                         portText);
        }
    }
    LogReadOut(read, records.size(), portText);
    if (records.empty())
        return;

    const BarcodeList onScanner = records;
    size_t skip = 0;
    bool leftOutKept = true;  // the scanner is never cleared of what is recorded nowhere
    if (taken == Taken::Proven) {
        skip = sentButNotCleared.size();
        wxLogMessage("The first %zu barcode(s) on the scanner at %s were already taken by the web shop (the same "
                     "scan times); they are not sent again.",
                     skip, portText);
    } else if (taken == Taken::Unproven) {
        const bool again = host.AskSendTakenAgain(sentButNotCleared.size(), sentAt);
        skip = again ? 0 : sentButNotCleared.size();
        wxLogMessage("The first %zu barcode(s) on the scanner at %s may be those the web shop already took (the "
                     "scanner keeps no scan times); the user chose to %s.",
                     sentButNotCleared.size(), portText, again ? "send them again" : "leave them out");
        // what is left out stays in the history too, marked so, before the scanner may forget it
        wxString leftOutId;
        leftOutKept =
            again || WriteLeftOut(BarcodeList(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(skip)),
                                  wxDateTime::Now(), &leftOutId);
        if (!again && leftOutKept)
            wxLogMessage("Recorded the %zu barcode(s) left out as the order %s.", skip, leftOutId);
        read.kept = skip == records.size() || WriteHistory(settings.preferences, From(records, skip), &orderId);
    }
    if (taken == Taken::No || read.cleared)
        sentButNotCleared.clear();
    records = From(records, skip);
    if (records.empty()) {
        if (!read.cleared && clean && leftOutKept && LateClearAndLog(port, onScanner, portText))
            sentButNotCleared.clear();
        return;
    }
    if (read.kept)
        wxLogMessage("Recorded the order %s of %zu barcode(s).", orderId, records.size());
    else
        wxLogMessage("The order could not be recorded on this computer; the scanner keeps it until the web shop "
                     "has taken it.");
    if (read.cleared)
        wxLogMessage("Cleared the scanner at %s.", portText);
    else if (!clean)
        wxLogMessage("The scanner at %s keeps its barcodes: config.xml does not ask to clear it.", portText);

    wxString page;
    const int code = PostOrder(records, page);
    wxString addition;
    if (read.kept)
        NoteOutcome(orderId, settings.preferences.lastOrder, code, addition);
    const bool accepted = code == 200 || code == 206;
    // only now is the batch safe somewhere
    if (!read.cleared && clean && leftOutKept && (read.kept || accepted)) {
        if (LateClearAndLog(port, onScanner, portText)) {
            sentButNotCleared.clear();
        } else if (accepted) {
            sentButNotCleared = onScanner;
            sentAt = wxDateTime::Now();
        }
    }
    if (!read.kept && !accepted) {
        addition = host.Text("NotRecordedNotSent");
        wxLogMessage("Neither the disk nor the web shop took the order: its barcodes stay on the scanner at %s.",
                     portText);
    }
    if (!host.Ending()) host.ReportUpload(code, page, addition);
}

bool OrderPipeline::LateClearAndLog(const ScannerPort& port, const BarcodeList& posted, const wxString& portText)
{
    wxBusyCursor busyCursor;
    switch (ClearIfUnchanged(*library, port, posted)) {
    case LateClear::Cleared: wxLogMessage("Cleared the scanner at %s.", portText); return true;
    case LateClear::NotOpened:
        wxLogMessage("The scanner at %s could not be opened again to clear it; while the program runs, the "
                     "barcodes the web shop took are not sent again when it is plugged back in.",
                     portText);
        return false;
    case LateClear::Changed:
        wxLogMessage("The scanner at %s now holds other barcodes than were sent; it was not cleared, so nothing "
                     "scanned since is lost.",
                     portText);
        return false;
    }
    return false;
}

int OrderPipeline::PostOrder(const BarcodeList& records, wxString& page)
{
    if (abandoned) {
        wxLogMessage("The order was not sent: the program ends.");
        return 0;
    }
    wxString username, password;
    host.TakeAccount(username, password);
    const ServiceConfig service = settings.service;
    wxString replyTarget = service.redirectUrl;
    UploadLimits limits;
    limits.abandon = &abandoned;
    const wxString shop = ShopName(service.webserviceUrl);
    PrepareUploads();
    int code;
    {
        wxBusyCursor busyCursor;
        // on a thread of the host's while the window keeps drawing; every value
        // it touches lives here until it returns
        code = host.WhileSending(shop, [&] {
            return UploadBarcodes(username, password, records, service, replyTarget, limits);
        });
    }
    if (service.webserviceUrl.empty())
        wxLogMessage("Nothing was posted (%zu barcode(s)): no web service address is set, <URL type=\"Webservice\"> "
                     "in %s is empty.", records.size(), GetConfigFilePath());
    else if (code == 0)
        wxLogMessage("Posted %zu barcode(s) to %s: no answer.", records.size(), AddressForLog(service.webserviceUrl));
    else
        wxLogMessage("Posted %zu barcode(s) to %s: HTTP status %d.", records.size(),
                     AddressForLog(service.webserviceUrl), code);
    // Only a web page goes to the browser, never a file or a program, whoever
    // named it. An empty page is the shop's way of asking for none.
    const bool fromReply = replyTarget != service.redirectUrl;
    if (fromReply && !replyTarget.empty() && !IsWebAddress(replyTarget)) {
        wxLogMessage("The web shop named no usable page ('%s'); the page configured in config.xml is used instead.",
                     AddressForLog(replyTarget));
        replyTarget = service.redirectUrl;
    }
    if (replyTarget == service.redirectUrl && !replyTarget.empty() && !IsWebAddress(replyTarget)) {
        wxLogMessage("The order page configured in config.xml ('%s') is not a web address; no page is opened.",
                     AddressForLog(replyTarget));
        replyTarget.clear();
    }
    page = replyTarget;
    return code;
}
