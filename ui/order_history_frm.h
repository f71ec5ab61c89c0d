#pragma once
#include "scanner/barcode_record.h"
#include "storage/background_task.h"
#include "storage/order_history.h"
#include <atomic>
#include <memory>
#include <vector>
#include <wx/frame.h>
#include <wx/timer.h>

class CLumitraFrm;
class COrderBarcodeModel;
class wxButton;
class wxDataViewCtrl;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxPanel;
class wxStaticText;

/// "Order history": every recorded order with its outcome, its barcodes, and
/// the commands to send it again or copy its barcodes. Files are read on
/// threads of their own, so a large history never holds up the window.
class COrderHistoryFrm : public wxFrame
{
public:
    explicit COrderHistoryFrm(CLumitraFrm* owner);
    ~COrderHistoryFrm() override;

    /// Lists the history folder again, keeping the selected order selected.
    void Reload();
    /// Labels in the main window's language.
    void ApplyTexts();

private:
    struct LoadedOrder
    {
        wxString path;
        BarcodeList records;
        bool read = false;
        wxString why;
    };
    wxString Text(const char* key) const;
    wxString OutcomeText(OrderOutcome outcome) const;
    /// The order of row in words: when it was recorded, its barcodes and its outcome.
    wxString Describe(int row) const;
    /// Lays the window out again for labels of another length.
    void FitToTexts();
    void FillRows();
    void StartCounting();
    int SelectedRow() const;
    void ShowSelected();
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnSendAgain(wxCommandEvent& event);
    void OnCopyBarcodes(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnPoll(wxTimerEvent& event);

    CLumitraFrm* owner;
    wxPanel* pPanel = nullptr;
    wxDataViewListCtrl* pOrderList = nullptr;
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
    wxString loadingPath;
    LoadedOrder shown;
    wxTimer poll;

    wxDECLARE_EVENT_TABLE();
};
