// The main window's side of the orders: the scan cycle and the commands that
// start uploads, what the order pipeline asks of the window, the order
// history's link and menu command, and the tooltip that counts the orders
// still to send.
#include "localisation/optional_texts.h"
#include "storage/order_history.h"
#include "ui/accessible_name.h"
#include "ui/browser_launcher.h"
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
#include <wx/textctrl.h>

void CLumitraFrm::ScanCycle()
{
    orders->ScanCycle();
}

void CLumitraFrm::ShowScannerPort(const wxString& portText)
{
    if (portText.empty()) {
        if (pComPortText) {  // controls not built yet get the saved port when they are
            ShowSavedPort();
            pSaveSettingsButton->Enable(SettingsDifferFromSaved());
        }
        return;
    }
    BuildContents();  // the fields hold the port, the account and the language
    if (pComPortText->GetValue() != portText) pComPortText->SetValue(portText);
    pSaveSettingsButton->Enable(SettingsDifferFromSaved());
}

void CLumitraFrm::TakeAccount(wxString& username, wxString& password)
{
    // a send again from the history may come before the window was ever shown: the post reads its fields
    BuildContents();
    // the first cycle may come before the keyring's answer: the post needs the saved password
    account->AwaitSavedPassword(std::chrono::seconds(10));
    username = pUnameText->GetValue();
    password = pPasswdText->GetValue();
}

void CLumitraFrm::ReportUpload(int code, const wxString& page, const wxString& addition)
{
    // page is this upload's own: nothing that runs while a box is open can change it
    redirectTarget = page;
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

void CLumitraFrm::SendOrderAgain(const OrderSummary& listed, const BarcodeList& records)
{
    orders->SendAgain(listed, records);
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
