#include "ui/order_history_frm.h"
#include "localisation/optional_texts.h"
#include "ui/accessible_name.h"
#include "ui/lumitra_frm.h"
#include <wx/button.h>
#include <functional>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <algorithm>
#include <chrono>

namespace {
enum { ID_ORDER_LIST = 7200, ID_SEND_AGAIN_BUTTON, ID_COPY_BARCODES_BUTTON, ID_HISTORY_POLL };
// the columns' widths for their contents: date and time, count, outcome; scan time, barcode
const int kOrderColumnWidths[] = {170, 90, 300};
const int kBarcodeColumnWidths[] = {170, 300};

/// A barcode's bytes as text: UTF-8 when they are, else one character per
/// byte, so nothing is dropped from the clipboard.
wxString BarcodeText(const std::string& bytes)
{
    const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
    return utf8.empty() && !bytes.empty() ? wxString(bytes.data(), wxConvISO8859_1, bytes.size()) : utf8;
}

/// What the list shows: control bytes (a GS1 separator) as \xNN, as the shop's pages do.
wxString Printable(const std::string& bytes)
{
    wxString shown;
    for (const wxUniChar c : BarcodeText(bytes)) {
        if (c.GetValue() < 0x20 || c.GetValue() == 0x7F)
            shown += wxString::Format("\\x%02X", static_cast<unsigned>(c.GetValue()));
        else
            shown += c;
    }
    return shown;
}

wxString OrderTime(const wxDateTime& when)
{
    return when.IsValid() ? when.Format("%Y-%m-%d %H:%M:%S") : wxString("?");
}
}  // namespace

/// A list of any length whose rows reach the control a slice at a time: GTK
/// builds a node per row when rows arrive, which for 100 000 rows at once
/// would hold the GUI thread for a tenth of a second.
class CGrowingListModel : public wxDataViewVirtualListModel
{
public:
    void SetRowCount(unsigned rows)
    {
        wanted = rows;
        Reset(std::min(rows, kFirstSlice));
    }
    bool Growing() const { return GetCount() < wanted; }
    /// Adds rows for about budget; true while more are to come.
    bool Grow(std::chrono::milliseconds budget)
    {
        const auto until = std::chrono::steady_clock::now() + budget;
        while (Growing()) {
            for (int i = 0; i < 64 && Growing(); ++i) RowAppended();
            if (std::chrono::steady_clock::now() >= until) break;
        }
        return Growing();
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    static constexpr unsigned kFirstSlice = 500;
    unsigned wanted = 0;
};

/// The selected order's barcodes, however many: rows are made only when shown.
class COrderBarcodeModel : public CGrowingListModel
{
public:
    void Show(const BarcodeList* list)
    {
        records = list;
        SetRowCount(list ? static_cast<unsigned>(list->size()) : 0);
    }
    unsigned GetColumnCount() const override { return 2; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override
    {
        if (!records || row >= records->size()) return;
        const BarcodeRecord& record = (*records)[row];
        value = column == 0 ? BarcodeText(record.time) : Printable(record.data);
    }

private:
    const BarcodeList* records = nullptr;
};

/// The orders as rows, however many: a row's texts are made only when shown.
class COrderListModel : public CGrowingListModel
{
public:
    std::function<wxString(unsigned row, unsigned column)> text;
    unsigned GetColumnCount() const override { return 3; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override
    {
        value = text ? text(row, column) : wxString();
    }
};

wxBEGIN_EVENT_TABLE(COrderHistoryFrm, wxFrame)
    EVT_DATAVIEW_SELECTION_CHANGED(ID_ORDER_LIST, COrderHistoryFrm::OnSelectionChanged)
    EVT_BUTTON(ID_SEND_AGAIN_BUTTON, COrderHistoryFrm::OnSendAgain)
    EVT_BUTTON(ID_COPY_BARCODES_BUTTON, COrderHistoryFrm::OnCopyBarcodes)
    EVT_BUTTON(wxID_CLOSE, COrderHistoryFrm::OnCloseButton)
    EVT_MENU(wxID_CLOSE, COrderHistoryFrm::OnCloseButton)
    EVT_TIMER(ID_HISTORY_POLL, COrderHistoryFrm::OnPoll)
    EVT_IDLE(COrderHistoryFrm::OnIdle)
wxEND_EVENT_TABLE()

COrderHistoryFrm::COrderHistoryFrm(CLumitraFrm* owner)
    : wxFrame(owner, wxID_ANY, wxString(), wxDefaultPosition, wxSize(640, 480),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "orderHistory"),
      owner(owner), orders(*this), poll(this, ID_HISTORY_POLL)
{
    auto* panel = pPanel = new wxPanel(this);
    pOrderList = new wxDataViewCtrl(panel, ID_ORDER_LIST, wxDefaultPosition, wxSize(-1, 200),
                                    wxDV_SINGLE | wxDV_ROW_LINES);
    orderModel = new COrderListModel;
    orderModel->text = [this](unsigned row, unsigned column) -> wxString {
        if (row >= orders.Rows()) return wxString();
        if (column == 0) return OrderTime(orders.Order(row).recorded);
        const long count = orders.Count(row);
        if (column == 1) return count == -1 ? wxString("...") : count < 0 ? wxString("?") : wxString::Format("%ld", count);
        return OutcomeText(orders.Order(row).outcome);
    };
    pOrderList->AssociateModel(orderModel);
    orderModel->DecRef();  // the control holds it now
    pOrderList->AppendTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT, kOrderColumnWidths[0]);
    pOrderList->AppendTextColumn(wxString(), 1, wxDATAVIEW_CELL_INERT, kOrderColumnWidths[1], wxALIGN_RIGHT);
    pOrderList->AppendTextColumn(wxString(), 2, wxDATAVIEW_CELL_INERT, kOrderColumnWidths[2]);
    pOrderStateText = new wxStaticText(panel, wxID_ANY, wxString());
    pBarcodeList = new wxDataViewCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 160), wxDV_SINGLE);
    barcodeModel = new COrderBarcodeModel;
    pBarcodeList->AssociateModel(barcodeModel);
    barcodeModel->DecRef();  // the control holds it now
    pBarcodeList->AppendTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT, kBarcodeColumnWidths[0]);
    pBarcodeList->AppendTextColumn(wxString(), 1, wxDATAVIEW_CELL_INERT, kBarcodeColumnWidths[1]);
    pSendAgainButton = new wxButton(panel, ID_SEND_AGAIN_BUTTON, wxString());
    pCopyButton = new wxButton(panel, ID_COPY_BARCODES_BUTTON, wxString());
    pCloseButton = new wxButton(panel, wxID_CLOSE, wxString());

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(pSendAgainButton, 0, wxALL, 5);
    buttons->Add(pCopyButton, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(pCloseButton, 0, wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(pOrderList, 3, wxEXPAND | wxALL, 5);
    column->Add(pOrderStateText, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    column->Add(pBarcodeList, 2, wxEXPAND | wxALL, 5);
    column->Add(buttons, 0, wxEXPAND);
    panel->SetSizer(column);
    // Escape closes it, as it would a dialog
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));

    // opened from the tray before the main window was shown, it still has the program's icon
    SetIcons(owner->GetIcons());
    ApplyTexts();
    Reload();
    pOrderList->SetFocus();
}

COrderHistoryFrm::~COrderHistoryFrm() = default;  // the list stops its threads

bool COrderHistoryFrm::Sending() const
{
    return owner->SendingOrder();
}

void COrderHistoryFrm::SendAgain(const OrderSummary& order, const BarcodeList& records)
{
    owner->SendOrderAgain(order, records);
}

wxString COrderHistoryFrm::Text(const char* key) const
{
    return owner->CatalogueText(key);
}

wxString COrderHistoryFrm::OutcomeText(OrderOutcome outcome) const
{
    switch (outcome) {
    case OrderOutcome::Sent: return Text("OutcomeSent");
    case OrderOutcome::SentPartly: return Text("OutcomeSentPartly");
    case OrderOutcome::Refused: return Text("OutcomeRefused");
    case OrderOutcome::ShopError: return Text("OutcomeShopError");
    case OrderOutcome::NotReached: return Text("OutcomeNotReached");
    case OrderOutcome::NotSent: return Text("OutcomeNotSent");
    case OrderOutcome::LeftOut: return Text("OutcomeLeftOut");
    case OrderOutcome::Unknown: break;
    }
    return Text("OutcomeUnknown");
}

void COrderHistoryFrm::ApplyTexts()
{
    SetTitle(Text("OrderHistoryTitle"));
    pOrderList->GetColumn(0)->SetTitle(Text("DateColumn"));
    pOrderList->GetColumn(1)->SetTitle(Text("CountColumn"));
    pOrderList->GetColumn(2)->SetTitle(Text("OutcomeColumn"));
    pBarcodeList->GetColumn(0)->SetTitle(Text("ScanTimeColumn"));
    pBarcodeList->GetColumn(1)->SetTitle(Text("BarcodeColumn"));
    pSendAgainButton->SetLabel(Text("SendAgainButton"));
    pCopyButton->SetLabel(Text("CopyBarcodesButton"));
    pCloseButton->SetLabel(Text("CloseButton"));
    SetAccessibleName(pOrderList, Text("OrderHistoryListName"));
    SetAccessibleName(pBarcodeList, Text("OrderHistoryBarcodesName"));
    // rows take their texts when drawn, as for the counts: a redraw, not a new model
    RedrawRows();
    const int row = SelectedRow();
    if (row != wxNOT_FOUND) ShowState(StateLine(row));
    FitToTexts();
}

void COrderHistoryFrm::FitToTexts()
{
    // each column as wide as its contents need, wider where its header is, with room for the padding
    const auto fit = [](wxDataViewCtrl* list, const int* widths) {
        for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
            wxDataViewColumn* column = list->GetColumn(i);
            const int header = list->GetTextExtent(column->GetTitle()).x + 2 * list->FromDIP(16);
            column->SetWidth(std::max(list->FromDIP(widths[i]), header));
        }
    };
    fit(pOrderList, kOrderColumnWidths);
    fit(pBarcodeList, kBarcodeColumnWidths);
    // a button keeps the width of its first label until its sizer is laid out again
    const wxSize needed = pPanel->GetSizer()->ComputeFittingClientSize(this);
    SetMinClientSize(needed);
    const wxSize now = GetClientSize();
    if (now.x < needed.x || now.y < needed.y) SetClientSize(wxSize(std::max(now.x, needed.x), std::max(now.y, needed.y)));
    Layout();
    pPanel->Layout();
}

void COrderHistoryFrm::Reload()
{
    orders.Reload();
    poll.Start(50);
}

void COrderHistoryFrm::TakeChange(const OrderListChange& change)
{
    if (change.listed) {
        orderModel->SetRowCount(static_cast<unsigned>(orders.Rows()));
        pendingRow = change.selectRow;
        SelectPendingRow();
    }
    if (change.endCounted > change.firstCounted) RedrawRows();
    if (change.listed || change.shown) ShowSelected();
}

bool COrderHistoryFrm::SelectPendingRow()
{
    if (pendingRow == wxNOT_FOUND || pendingRow >= static_cast<int>(orderModel->GetCount())) return false;
    pOrderList->Select(orderModel->GetItem(static_cast<unsigned>(pendingRow)));
    pendingRow = wxNOT_FOUND;
    return true;
}

void COrderHistoryFrm::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // a slice at a time, between the user's events and GTK's drawing
    const std::chrono::milliseconds slice(8);
    bool more = orderModel->Growing() && orderModel->Grow(slice);
    if (SelectPendingRow()) ShowSelected();
    if (barcodeModel->Growing()) more = barcodeModel->Grow(slice) || more;
    if (more) event.RequestMore();
}

void COrderHistoryFrm::RedrawRows()
{
    // GTK draws a row anew only when the model says it changed: the rows in view are
    // enough, the others take their texts when scrolled to
    const unsigned rows = orderModel->GetCount();
    const wxDataViewItem top = pOrderList->GetTopItem();
    const unsigned first = top.IsOk() ? orderModel->GetRow(top) : 0;
    for (unsigned row = first; row < rows && row < first + 200; ++row) orderModel->RowChanged(row);
}

int COrderHistoryFrm::SelectedRow() const
{
    const wxDataViewItem item = pOrderList->GetSelection();
    if (!item.IsOk()) return wxNOT_FOUND;
    const unsigned row = orderModel->GetRow(item);
    return row < orders.Rows() ? static_cast<int>(row) : wxNOT_FOUND;
}

void COrderHistoryFrm::ShowState(const wxString& text)
{
    pOrderStateText->SetLabel(text);
    // wrapped at the window's width: no language's sentence runs past its edge
    const int width = pPanel->GetClientSize().x - pPanel->FromDIP(10);
    if (width > 0) pOrderStateText->Wrap(width);
    pPanel->Layout();
}

void COrderHistoryFrm::ShowSelected()
{
    const int row = SelectedRow();
    const ShownOrder* shown = row != wxNOT_FOUND && row == orders.Selected() ? orders.Shown() : nullptr;
    // sent from what is read here: a large order is never read again on the GUI thread
    const bool ready = shown && !shown->records.empty();
    barcodeModel->Show(shown ? &shown->records : nullptr);
    pSendAgainButton->Enable(ready);
    pCopyButton->Enable(ready);
    // an empty list says why it is empty; a line that names the order's other files takes room of its own
    ShowState(row != wxNOT_FOUND ? StateLine(row) : orders.Rows() == 0 ? Text("HistoryEmpty") : wxString());
}

wxString COrderHistoryFrm::StateLine(int row) const
{
    const OrderSummary& order = orders.Order(row);
    const ShownOrder* shown = row == orders.Selected() ? orders.Shown() : nullptr;
    if (shown && !shown->read) return Text("OrderUnreadable") + " " + shown->why;
    // the order in words, never the file it lies in; why an outcome reads as unknown
    wxString line = order.problem.empty() ? Describe(row) : Describe(row) + " (" + order.problem + ")";
    if (!order.alsoIn.empty()) {
        // one order in two files (a write cut short, a full disk): the user may tidy up
        wxString names;
        for (const wxString& path : order.alsoIn) names += (names.empty() ? "" : ", ") + wxFileName(path).GetFullName();
        line += "\n" + FillIn(Text("OrderAlsoIn"), {{"files", names}});
    }
    return line;
}

wxString COrderHistoryFrm::Describe(int row) const
{
    const OrderSummary& order = orders.Order(row);
    const long count = orders.DescribedCount(row);
    const bool known = order.recorded.IsValid();
    return FillIn(Text("OrderDescription"), {{"date", known ? order.recorded.Format("%Y-%m-%d") : wxString("?")},
                                             {"time", known ? order.recorded.Format("%H:%M:%S") : wxString("?")},
                                             {"count", count < 0 ? wxString("?") : wxString::Format("%ld", count)},
                                             {"outcome", OutcomeText(order.outcome)}});
}

void COrderHistoryFrm::OnPoll(wxTimerEvent&)
{
    TakeChange(orders.Poll());
    if (!orders.Busy()) poll.Stop();
}

void COrderHistoryFrm::OnSelectionChanged(wxDataViewEvent&)
{
    pendingRow = wxNOT_FOUND;  // the user's choice wins over the one kept from before
    orders.Select(SelectedRow());
    ShowSelected();
    if (orders.Busy()) poll.Start(50);
}

void COrderHistoryFrm::OnSendAgain(wxCommandEvent&)
{
    const int row = SelectedRow();
    if (row == wxNOT_FOUND || row != orders.Selected()) return;
    orders.SendAgain();
}

void COrderHistoryFrm::OnCopyBarcodes(wxCommandEvent&)
{
    const int row = SelectedRow();
    const ShownOrder* shown = row != wxNOT_FOUND && row == orders.Selected() ? orders.Shown() : nullptr;
    if (!shown) return;
    wxString text;
    for (const BarcodeRecord& record : shown->records) text += BarcodeText(record.data) + "\n";
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError("%s", Text("ClipboardNotOpened"));
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush();  // still there after the program ends
}

void COrderHistoryFrm::OnCloseButton(wxCommandEvent&)
{
    Close();
}
