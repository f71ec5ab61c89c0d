#pragma once
#include "orders/order_list.h"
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
/// the commands to send it again or copy its barcodes. It draws an OrderList
/// (which lists and reads on threads, so a large history never holds up the
/// window) and forwards the user's clicks to it; sending goes through the main window.
class COrderHistoryFrm : public wxFrame, private OrderListHost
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
    bool Sending() const override;
    void SendAgain(const OrderSummary& order, const BarcodeList& records) override;
    wxString Text(const char* key) const;
    wxString OutcomeText(OrderOutcome outcome) const;
    /// The order of row in words: when it was recorded, its barcodes and its outcome.
    wxString Describe(int row) const;
    /// The line under the orders for row: its description, or why it cannot be read.
    wxString StateLine(int row) const;
    /// Lays the window out again for labels of another length.
    void FitToTexts();
    void TakeChange(const OrderListChange& change);
    /// Selects the row kept across a new listing once the list has grown to it.
    bool SelectPendingRow();
    void OnIdle(wxIdleEvent& event);
    /// The rows in view drawn again with their texts as they are now.
    void RedrawRows();
    int SelectedRow() const;
    /// The selected order's barcodes, state line and buttons as the list has them.
    void ShowSelected();
    /// The line below the orders, wrapped to the window.
    void ShowState(const wxString& text);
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

    OrderList orders;
    int pendingRow = -1;  // the row kept across a new listing, until the list has grown to it
    wxTimer poll;

    wxDECLARE_EVENT_TABLE();
};
