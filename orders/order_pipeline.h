#pragma once
// The road of every order: read the scanner, record the batch, post it, record
// the outcome and clear the scanner. The scan cycle, "Resend Last Order" and
// "Send again" all come through here, one upload at a time. It asks the window,
// through OrderHost, for the port field, the account, the questions and the boxes.
#include "scanner/barcode_record.h"
#include "scanner/scanner_library.h"
#include "scanner/scanner_port.h"
#include "storage/app_settings.h"
#include "storage/order_history.h"
#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

/// What the pipeline needs from the window: the port field, the account, the
/// questions and the boxes.
class OrderHost
{
public:
    virtual ~OrderHost() = default;
    /// The scanner found at portText; empty when none is plugged in.
    virtual void ShowScannerPort(const wxString& portText) = 0;
    /// The account an upload goes with.
    virtual void TakeAccount(wxString& username, wxString& password) = 0;
    /// Whether count barcodes the shop may already hold (taken at sentAt) go again.
    virtual bool AskSendTakenAgain(size_t count, const wxDateTime& sentAt) = 0;
    /// Whether an order the shop already took goes once more; anything but a clear yes is no.
    virtual bool AskSendSentAgain(const OrderSummary& order) = 0;
    /// Opens this upload's page or shows the result, with addition appended to the box.
    virtual void ReportUpload(int code, const wxString& page, const wxString& addition) = 0;
    /// A warning box: the scanner cannot be read.
    virtual void Warn(const wxString& text) = 0;
    /// An outcome was recorded: counts and lists read the history again.
    virtual void OrdersChanged() = 0;
    /// An optional catalogue text in the window's language.
    virtual wxString Text(const char* key) const = 0;
    /// True once the window is going: no more cycles start.
    virtual bool Ending() const = 0;
    /// Runs upload, which may take up to the upload's bound, and returns its
    /// code; a window keeps drawing meanwhile and says that it sends to shop.
    virtual int WhileSending(const wxString& shop, const std::function<int()>& upload)
    {
        (void)shop;
        return upload();
    }
    /// The pipeline has finished what it was doing; nothing of it is on the stack.
    virtual void OrdersIdle() {}
};

class OrderPipeline
{
public:
    /// library and findPorts are the host's, which tests replace with fakes.
    OrderPipeline(OrderHost& host, AppSettings& settings, std::unique_ptr<ScannerLibrary>& library,
                  std::function<int(std::vector<ScannerPort>&)>& findPorts);

    /// Find the scanner, read it, record the batch, post it, then open the
    /// page or say what went wrong. A call while an upload runs (a scanner
    /// plugged in while a box is open) runs once afterwards.
    void ScanCycle();
    /// Posts the last order again.
    void ResendLastOrder();
    /// Posts records, the barcodes of the order listed, once more.
    void SendAgain(const OrderSummary& listed, const BarcodeList& records);
    /// A scan cycle, resend or send again is running.
    bool Busy() const { return busy; }
    /// The program ends: an upload under way is given up (its order counts as
    /// not reached) and no result is shown.
    void Abandon() { abandoned = true; }

private:
    void RunExclusive(const std::function<void()>& work);
    void RunOneScanCycle();
    /// Posts records with the host's account; page becomes the page to open.
    int PostOrder(const BarcodeList& records, wxString& page);
    /// Records an upload's outcome with the order; addition then says where
    /// the order waits when it still needs sending.
    void NoteOutcome(const wxString& id, const wxString& path, int code, wxString& addition);
    /// Clears a scanner whose batch only the shop holds, if it still holds
    /// exactly posted; false when it could not.
    bool LateClearAndLog(const ScannerPort& port, const BarcodeList& posted, const wxString& portText);

    OrderHost& host;
    AppSettings& settings;
    std::unique_ptr<ScannerLibrary>& library;
    std::function<int(std::vector<ScannerPort>&)>& findPorts;
    bool busy = false;  // an upload runs; everything else waits or is ignored
    std::atomic<bool> abandoned{false};
    bool scanPending = false;
    // What the shop took but the scanner could not forget (unplugged before it
    // could be cleared, history not writable): not sent again while it is
    // proven first on the scanner.
    BarcodeList sentButNotCleared;
    wxDateTime sentAt;
};
