// The scan cycle of the main window: find the scanner, read it, record the
// batch, post it, then open the order page or say what went wrong. Each step
// leaves one line in the log (never the password, never a barcode's content),
// so support can tell from the journal why nothing happened.
#include "scanner/device_arrival.h"
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include "storage/history_file.h"
#include "ui/browser_launcher.h"
#include "ui/lumitra_frm.h"
#include "upload/upload_barcodes.h"
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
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

void CLumitraFrm::ScanCycle()
{
    // A notification while a result message is open would read and post an
    // uncleared scanner twice: remember it and run once more afterwards.
    if (busy) {
        scanPending = true;
        return;
    }
    RunExclusive([this] { RunOneScanCycle(); });
}

void CLumitraFrm::RunExclusive(const std::function<void()>& work)
{
    busy = true;
    scanPending = false;
    work();
    while (scanPending && !IsBeingDeleted()) {
        scanPending = false;
        RunOneScanCycle();
    }
    busy = false;
}

void CLumitraFrm::RunOneScanCycle()
{
    std::vector<ScannerPort> ports;
    findScannerPorts(ports);
    if (ports.empty()) {
        if (pComPortText) {  // controls not built yet get the saved port when they are
            ShowSavedPort();
            pSaveSettingsButton->Disable();
        }
        wxLogMessage("No scanner is plugged in.");
        return;
    }

    const ScannerPort& port = ports.front();  // the lowest; other scanners are left alone
    const wxString portText = wxString::FromUTF8(port.device.c_str());
    wxLogMessage("Scanner found at %s.", portText);
    BuildContents();  // the fields hold the port, the account and the language
    if (pComPortText->GetValue() != portText) {
        pComPortText->SetValue(portText);
        pSaveSettingsButton->Enable();
    } else {
        pSaveSettingsButton->Disable();
    }

    if (!scannerLibrary->IsLoaded()) {
        // nothing can be read: not a busy port, and not an empty scanner
        TellScannerLibraryMissingOnce(*scannerLibrary);
        return;
    }

    const bool clean = settings.service.deviceClean == "1";
    BarcodeList records;
    ReadOutcome read;
    Taken taken = Taken::No;
    {
        wxBusyCursor busyCursor;
        if (scannerLibrary->OpenScannerPort(port) >= 0) {
            // The batch goes to disk before the scanner may forget it, and the
            // history holds only what this upload posts.
            read = ReadBarcodes(*scannerLibrary, settings.service.deviceClean.ToStdWstring(), records,
                                [this, &taken](const BarcodeList& batch) {
                                    taken = AlreadyTaken(batch, sentButNotCleared);
                                    if (taken == Taken::Unproven)
                                        return false;  // the user decides first; the scanner keeps it all
                                    const size_t skip = taken == Taken::Proven ? sentButNotCleared.size() : 0;
                                    return skip == batch.size() ||
                                           WriteHistory(settings.preferences, From(batch, skip));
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
    if (taken == Taken::Proven) {
        skip = sentButNotCleared.size();
        wxLogMessage("The first %zu barcode(s) on the scanner at %s were already taken by the web shop (the same "
                     "scan times); they are not sent again.",
                     skip, portText);
    } else if (taken == Taken::Unproven) {
        const bool again = AskSendAgain(sentButNotCleared.size());
        skip = again ? 0 : sentButNotCleared.size();
        wxLogMessage("The first %zu barcode(s) on the scanner at %s may be those the web shop already took (the "
                     "scanner keeps no scan times); the user chose to %s.",
                     sentButNotCleared.size(), portText, again ? "send them again" : "leave them out");
        read.kept = skip == records.size() || WriteHistory(settings.preferences, From(records, skip));
    }
    if (taken == Taken::No || read.cleared)
        sentButNotCleared.clear();
    records = From(records, skip);
    if (records.empty()) {
        if (!read.cleared && clean && LateClearAndLog(port, onScanner, portText))
            sentButNotCleared.clear();
        return;
    }
    if (read.kept)
        wxLogMessage("Recorded the order in %s.", settings.preferences.lastOrder);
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
        NoteOutcome(settings.preferences.lastOrder, code, addition);
    const bool accepted = code == 200 || code == 206;
    // only now is the batch safe somewhere
    if (!read.cleared && clean && (read.kept || accepted)) {
        if (LateClearAndLog(port, onScanner, portText)) {
            sentButNotCleared.clear();
        } else if (accepted) {
            sentButNotCleared = onScanner;
            sentAt = wxDateTime::Now();
        }
    }
    if (!read.kept && !accepted) {
        addition = CatalogueText("NotRecordedNotSent");
        wxLogMessage("Neither the disk nor the web shop took the order: its barcodes stay on the scanner at %s.",
                     portText);
    }
    ReportUpload(code, page, addition);
}

bool CLumitraFrm::LateClearAndLog(const ScannerPort& port, const BarcodeList& posted, const wxString& portText)
{
    wxBusyCursor busyCursor;
    switch (ClearIfUnchanged(*scannerLibrary, port, posted)) {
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

int CLumitraFrm::PostOrder(const BarcodeList& records, wxString& page)
{
    // a send again from the history may come before the window was ever shown: the post reads its fields
    BuildContents();
    // the first cycle may come before the keyring's answer: the post needs the saved password
    FinishPasswordRead(std::chrono::seconds(10));
    const ServiceConfig service = settings.service;
    redirectTarget = service.redirectUrl;
    wxString replyTarget = redirectTarget;
    int code;
    {
        wxBusyCursor busyCursor;
        code = UploadBarcodes(pUnameText->GetValue(), pPasswdText->GetValue(), records, service, replyTarget);
    }
    if (code == 0)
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
    redirectTarget = page = replyTarget;
    return code;
}

void CLumitraFrm::ReportUpload(int code, const wxString& page, const wxString& addition)
{
    // page is this upload's own: nothing that runs while a box is open can change it
    if (code == 200) {
        OpenInBrowser(page);
        return;
    }
    wxLogMessage("Showing the result message for %s.", code == 0 ? wxString("no answer")
                                                                  : wxString::Format("HTTP status %d", code));
    ShowResultMessage(code, addition);
    if (code == 200 || code == 206)
        OpenInBrowser(page);
}
