// The scan cycle of the main window: find the scanner, read it, record the
// batch, post it, then open the order page or say what went wrong.
#include "scanner/device_arrival.h"
#include "scanner/read_barcodes.h"
#include "storage/history_file.h"
#include "ui/browser_launcher.h"
#include "ui/lumitra_frm.h"
#include "upload/upload_barcodes.h"
#include <wx/button.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

void CLumitraFrm::ScanCycle()
{
    // A notification while a result message is open would read and post an
    // uncleared scanner twice: remember it and run once more afterwards.
    if (scanRunning) {
        scanPending = true;
        return;
    }
    scanRunning = true;
    do {
        scanPending = false;
        RunOneScanCycle();
    } while (scanPending && !IsBeingDeleted());
    scanRunning = false;
}

void CLumitraFrm::RunOneScanCycle()
{
    std::vector<ScannerPort> ports;
    findScannerPorts(ports);
    if (ports.empty()) {
        ShowSavedPort();
        pSaveSettingsButton->Disable();
        return;
    }

    const ScannerPort& port = ports.front();  // the lowest; other scanners are left alone
    const wxString portText = wxString::FromUTF8(port.device.c_str());
    if (pComPortText->GetValue() != portText) {
        pComPortText->SetValue(portText);
        pSaveSettingsButton->Enable();
    } else {
        pSaveSettingsButton->Disable();
    }

    BarcodeList records;
    {
        wxBusyCursor busy;
        if (scannerLibrary->OpenScannerPort(port) >= 0) {
            // The batch goes to disk before the scanner may forget it.
            const int unread =
                ReadBarcodes(*scannerLibrary, settings.service.deviceClean.ToStdWstring(), records,
                             [this](const BarcodeList& batch) { return WriteHistory(settings.preferences, batch); });
            if (unread > 0)
                wxLogMessage("%d stored barcode(s) could not be read from the scanner at %s (was it unplugged?). "
                             "They stay in the scanner and are read when it is plugged in again.",
                             unread, portText);
        } else {
            // silent for the user, as every scanner-side failure; the log says why nothing happened
            wxLogMessage("The scanner at %s could not be opened; it may be in use by another program. "
                         "Its barcodes stay on the scanner: close that program and plug the scanner in again.",
                         portText);
        }
    }
    if (records.empty())
        return;
    UploadAndReport(records);
}

void CLumitraFrm::UploadAndReport(const BarcodeList& records)
{
    const ServiceConfig service = settings.service;
    redirectTarget = service.redirectUrl;
    wxString replyTarget = redirectTarget;
    int code;
    {
        wxBusyCursor busy;
        code = UploadBarcodes(pUnameText->GetValue(), pPasswdText->GetValue(), records, service, replyTarget);
    }
    // The reply may only send the browser to a web page, never to a file or a
    // program. An empty page is the shop's way of asking for none.
    if (replyTarget.empty() || IsWebAddress(replyTarget))
        redirectTarget = replyTarget;
    else
        wxLogMessage("The web shop named no usable page ('%s'); opening the configured page instead.", replyTarget);

    if (code == 200) {
        OpenInBrowser(redirectTarget);
        return;
    }
    ShowResultMessage(code);
    if (code == 206)
        OpenInBrowser(redirectTarget);
}

void CLumitraFrm::OnPortEvent(PortEvent event, const wxString& port)
{
    std::wstring last = lastArrivedPort.ToStdWstring();
    const bool start = PortEventStartsScan(event, port.ToStdWstring(), last);
    lastArrivedPort = last;
    if (start)
        ScanCycle();
}
