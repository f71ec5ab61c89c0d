#pragma once
#include "scanner/barcode_record.h"
#include "storage/background_task.h"
#include "storage/order_history.h"
#include <atomic>
#include <memory>
#include <set>
#include <vector>
#include <wx/frame.h>
#include <wx/timer.h>

class CLumitraFrm;
class COrderBarcodeModel;
class COrderListModel;
class wxButton;
class wxDataViewCtrl;
class wxDataViewEvent;
class wxIdleEvent;
class wxPanel;
class wxStaticText;

/// "Order history": every recorded order with its outcome, its barcodes, and
/// the commands to send it again or copy its barcodes. The folder is listed and
/// files are read on threads of their own, so a large history never holds up
/// the window. Orders are known by their identity, never by their file.
class COrderHistoryFrm : public wxFrame
{
public:
    explicit COrderHistoryFrm(CLumitraFrm* owner);
    ~COrderHistoryFrm() override;

    /// Lists the history folder again, keeping the selected order selected;
    /// the rows change when the list is ready.
    void Reload();
    /// Labels in the main window's language.
    void ApplyTexts();

private:
    struct Listing
    {
        unsigned generation = 0;
        std::vector<OrderSummary> orders;
        std::shared_ptr<const std::vector<wxString>> paths;  // of the orders, for the counting
    };
    struct LoadedOrder
    {
        wxString id;
        wxString path;
        BarcodeList records;
        bool read = false;
        wxString why;
    };
    wxString Text(const char* key) const;
    wxString OutcomeText(OrderOutcome outcome) const;
    /// The order of row in words: when it was recorded, its barcodes and its outcome.
    wxString Describe(int row) const;
    /// The line under the orders for row: its description, or why it cannot be read.
    wxString StateLine(int row) const;
    /// Lays the window out again for labels of another length.
    void FitToTexts();
    void TakeListing(Listing listing);
    /// Selects the row kept across a new listing once the list has grown to it.
    bool SelectPendingRow();
    void OnIdle(wxIdleEvent& event);
    void StartCounting(std::shared_ptr<const std::vector<wxString>> paths);
    /// The rows in view drawn again with their texts as they are now.
    void RedrawRows();
    int SelectedRow() const;
    void ShowSelected();
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnSendAgain(wxCommandEvent& event);
    void OnCopyBarcodes(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnPoll(wxTimerEvent& event);

    CLumitraFrm* owner;
    wxPanel* pPanel = nullptr;
    wxDataViewCtrl* pOrderList = nullptr;
    COrderListModel* orderModel = nullptr;
    wxDataViewCtrl* pBarcodeList = nullptr;
    COrderBarcodeModel* barcodeModel = nullptr;
    wxStaticText* pOrderStateText = nullptr;
    wxButton* pSendAgainButton = nullptr;
    wxButton* pCopyButton = nullptr;
    wxButton* pCloseButton = nullptr;

    std::vector<OrderSummary> orders;
    std::vector<long> counts;  // barcodes per order, -1 while not known
    std::shared_ptr<std::atomic<bool>> stopCounting;
    BackgroundTask<std::vector<long>> counting;
    BackgroundTask<LoadedOrder> loading;
    BackgroundTask<Listing> listing;
    unsigned listingStarted = 0;  // Reloads so far
    wxString selectedId;          // kept while the rows are listed anew
    int pendingRow = -1;          // its row, until the list has grown to it
    wxString loadingId;
    // sent again and not yet shown with its new outcome: a second click does nothing
    wxString awaitingId;
    unsigned awaitingListing = 0;
    LoadedOrder shown;
    wxTimer poll;

    wxDECLARE_EVENT_TABLE();
};
