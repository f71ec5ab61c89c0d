// Puts the chosen language on the main window: its labels and information page.
#include "localisation/language_catalogue.h"
#include "storage/data_folders.h"
#include "ui/lumitra_frm.h"
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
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
    if (wxFileName::FileExists(page)) pInfoHtml->LoadPage(page);

    FitToLabels();
    Refresh(true);
    Update();
}
