// The main window's side of the order history: the link and menu command that
// open it, sending a recorded order again, recording each upload's outcome and
// the tooltip that counts the orders still to send.
#include "localisation/optional_texts.h"
#include "storage/order_history.h"
#include "ui/accessible_name.h"
#include "ui/custom_bitmap_panel.h"
#include "ui/lumitra_frm.h"
#include "ui/order_history_frm.h"
#include "ui/taskbar_icon.h"
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

wxString CLumitraFrm::CatalogueText(const char* key) const
{
    return OptionalText(settings.languages, pLanguageCombo ? pLanguageCombo->GetValue() : settings.preferences.language, key);
}

void CLumitraFrm::OnOrderHistoryLink(wxHyperlinkEvent&)
{
    OpenOrderHistory();
}

void CLumitraFrm::OpenOrderHistory()
{
    if (!historyWindow) historyWindow = new COrderHistoryFrm(this);
    historyWindow->Iconize(false);
    historyWindow->Show();
    historyWindow->Raise();
}

namespace {
/// Polls the count's thread from the GUI thread.
class NotSentPoll : public wxTimer
{
public:
    explicit NotSentPoll(CLumitraFrm* frame) : frame(frame) {}
    void Notify() override { frame->TakeNotSentCount(); }

private:
    CLumitraFrm* frame;
};
}

void CLumitraFrm::SendOrderAgain(wxString path, BarcodeList records)
{
    if (busy) {
        wxLogMessage("Send again was ignored: a scan or resend is still running.");
        return;
    }
    if (records.empty()) return;
    RunExclusive([this, &path, &records] {
        wxLogMessage("Sending again the order of %zu barcode(s) from %s.", records.size(), path);
        wxString page;
        const int code = PostOrder(records, page);
        wxString addition;
        NoteOutcome(path, code, addition);
        // pressed in the history window: the order is already in front of the user
        if (!addition.empty()) addition = CatalogueText("OrderKeptInList");
        ReportUpload(code, page, addition);
    });
}

void CLumitraFrm::NoteOutcome(const wxString& path, int code, wxString& addition)
{
    RecordOutcome(path, code, wxDateTime::Now());
    RefreshNotSentCount();
    if (NeedsSending(OutcomeOfCode(code))) addition = CatalogueText("OrderKeptInHistory");
}

void CLumitraFrm::RefreshNotSentCount()
{
    if (historyWindow) static_cast<COrderHistoryFrm*>(historyWindow.get())->Reload();
    if (notSentCounting.Active()) {
        countAgain = true;
        return;
    }
    // a thousand files take a noticeable moment to open: never on the GUI thread
    notSentCounting.Start([] { return CountOrdersNotSent(); });
    if (!notSentPoll) notSentPoll = std::make_unique<NotSentPoll>(this);
    notSentPoll->Start(50);
}

void CLumitraFrm::TakeNotSentCount()
{
    const std::optional<int> counted = notSentCounting.Take(std::chrono::milliseconds(0));
    if (!counted) return;
    notSentPoll->Stop();
    const int before = notSent;
    notSent = *counted;
    ShowNotSentCount(notSent != before);
    if (countAgain) {
        countAgain = false;
        RefreshNotSentCount();
    }
}

void CLumitraFrm::ShowNotSentCount(bool always)
{
    if (notSent < 0) return;
    wxString tooltip = "Korvel scanner";
    if (notSent > 0) {
        wxString count = CatalogueText("OrdersNotSentTooltip");
        count.Replace("%d", wxString::Format("%d", notSent));
        tooltip += "\n" + count;
    }
    if (tooltip == trayTooltip && !always) return;
    trayTooltip = tooltip;
    wxLogMessage("Orders not sent: %d.", notSent);
    if (pTaskbarIcon && appIcon.IsOk()) pTaskbarIcon->SetIcon(appIcon, trayTooltip);
}

void CLumitraFrm::ApplyOrderHistoryTexts()
{
    pHistoryLink->SetLabel(CatalogueText("OrderHistoryLink"));
    SetAccessibleName(pSaveAccountButton, CatalogueText("SaveAccountName"));
    SetAccessibleName(pSaveSettingsButton, CatalogueText("SaveSettingsName"));
    if (historyWindow) static_cast<COrderHistoryFrm*>(historyWindow.get())->ApplyTexts();
    // the count's words follow the language too
    ShowNotSentCount(false);
}

void CLumitraFrm::ColourTextsDark()
{
    // The panels stay white on every theme, so their texts must not take a
    // dark theme's light colour. Fields, lists and buttons draw their own background.
    const wxColour text(0x1E, 0x1E, 0x1E), link(0x00, 0x33, 0x99), visited(0x55, 0x1A, 0x8B);
    for (wxWindow* panel : {static_cast<wxWindow*>(pTopPanel), static_cast<wxWindow*>(pBottomPanel)}) {
        panel->SetBackgroundColour(*wxWHITE);
        for (wxWindow* child : panel->GetChildren()) {
            if (auto* hyperlink = dynamic_cast<wxHyperlinkCtrl*>(child)) {
                hyperlink->SetNormalColour(link);
                hyperlink->SetHoverColour(link);
                hyperlink->SetVisitedColour(visited);
            } else if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBox*>(child)) {
                child->SetForegroundColour(text);
            }
        }
    }
}
