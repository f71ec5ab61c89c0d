// Puts the chosen language on the main window: its labels and information page.
#include "localisation/language_catalogue.h"
#include "storage/data_folders.h"
#include "ui/lumitra_frm.h"
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/html/htmlfilt.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/statbox.h>
#include <wx/mstream.h>
#include <wx/stattext.h>
#include <string>

namespace {
// Freedesktop's MIME database calls .htm XHTML, which wxHtmlWindow would show
// as plain source text; the information pages are HTML whatever it says.
class InformationPageFilter : public wxHtmlFilter
{
public:
    bool CanRead(const wxFSFile& file) const override
    {
        const wxString location = file.GetLocation().Lower();
        return location.EndsWith(".htm") || location.EndsWith(".html");
    }

    wxString ReadFile(const wxFSFile& file) const override
    {
        wxInputStream* in = file.GetStream();
        if (!in) return wxString();
        wxMemoryOutputStream bytes;
        in->Read(bytes);
        const size_t size = bytes.GetSize();
        std::string raw(size, '\0');
        bytes.CopyTo(&raw[0], size);
        // pages are UTF-8; an older page saved as Latin-1 still shows rather than vanishing
        const wxString text = wxString::FromUTF8(raw.data(), raw.size());
        return text.empty() && !raw.empty() ? wxString(raw.data(), wxConvISO8859_1, raw.size()) : text;
    }
};

void EnsureHtmPagesReadAsHtml()
{
    static bool added = false;
    if (added) return;
    added = true;
    wxHtmlWindow::AddFilter(new InformationPageFilter);  // wx owns it
}

// Exact names only: a catalogue entry called "dutch" gets the English page.
wxString InformationPageFile(const wxString& languageName)
{
    if (languageName == "Dutch") return "nl.htm";
    if (languageName == "French") return "fr.htm";
    return "en.htm";
}
}

void CLumitraFrm::ApplyLanguage()
{
    // an unknown name yields an all-empty entry: every label is cleared on purpose
    const LanguageEntry entry = FindLanguage(settings.languages, pLanguageCombo->GetValue());
    pAccountStaticBox->SetLabel(entry.AccountStaticbox);
    pAccountStaticText->SetLabel(entry.AccountStaticText);
    pUnameStaticTxt->SetLabel(entry.UsernameStaticText);
    pPasswdStaticText->SetLabel(entry.PasswordStaticText);
    pRegisterLink->SetLabel(entry.RegisterLink);
    pLostLink->SetLabel(entry.LostUsernamePasswordLink);
    pSaveAccountButton->SetLabel(entry.SaveUsernamePasswordButton);
    pOrderStaticBox->SetLabel(entry.OrderStaticBox);
    pOrderStaticText->SetLabel(entry.OrderStaticText);
    pResendLink->SetLabel(entry.ResendLastOrderLink);
    pSettingStaticBox->SetLabel(entry.SettingStaticBox);
    pLanguageStaticText->SetLabel(entry.LanguageStaticText);
    pComPortStaticText->SetLabel(entry.ComPortStaticText);
    pAutoscanButton->SetLabel(entry.AutoscanButton);
    pSaveSettingsButton->SetLabel(entry.SaveSettingsButton);

    // a missing page keeps the previous one on view rather than an error
    const wxString page =
        GetConfigFolder() + "information" + wxFileName::GetPathSeparator() + InformationPageFile(entry.Name);
    if (wxFileName::FileExists(page)) {
        EnsureHtmPagesReadAsHtml();
        pInfoHtml->LoadPage(page);
    }

    FitToLabels();
    Refresh(true);
    Update();
}
