// Puts the chosen language on the main window: its labels and information page.
#include "localisation/language_catalogue.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include "storage/xml_text.h"
#include "ui/lumitra_frm.h"
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/file.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/strconv.h>
#include <algorithm>
#include <cctype>
#include <string>

namespace {
// Pages are a few KiB; a stray large file must not stall the window.
const size_t maxPageBytes = 1024 * 1024;
// A declaration belongs in the head, near the start.
const size_t charsetSearchBytes = 4096;

// The character set a <meta charset> or an http-equiv Content-Type declares,
// lower case; empty when the page declares none.
std::string DeclaredCharset(const std::string& page)
{
    std::string head = page.substr(0, charsetSearchBytes);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::string tag = head.substr(at, head.find('>', at) - at);
        size_t value = tag.find("charset");
        if (value == std::string::npos) continue;
        value = tag.find_first_not_of(" \t\r\n", value + 7);
        if (value == std::string::npos || tag[value] != '=') continue;
        value = tag.find_first_not_of(" \t\r\n\"'", value + 1);
        if (value == std::string::npos) continue;
        const size_t end = tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:", value);
        const std::string name = tag.substr(value, end == std::string::npos ? std::string::npos : end - value);
        if (!name.empty()) return name;
    }
    return std::string();
}

wxString DecodePage(std::string bytes, const wxString& path)
{
    const std::string charset = DeclaredCharset(bytes);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        wxCSConv conv(charset);
        const wxString text = conv.IsOk() ? wxString(bytes.data(), conv, bytes.size()) : wxString();
        if (!text.empty()) return text;
        wxLogWarning(_("The information page '%s' declares the character set '%s', which cannot be read here; "
                       "it is read as UTF-8."),
                     path, charset);
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!text.empty() || bytes.empty()) return text;
    // an older page saved in the Windows character set still shows rather than vanishing
    wxLogWarning(_("The information page '%s' is not UTF-8 and declares no character set; it is read as "
                   "windows-1252. Declare the character set in a <meta charset> tag."),
                 path);
    return wxString(bytes.data(), wxCSConv(wxFONTENCODING_CP1252), bytes.size());
}

// Reads the page itself instead of through the HTML window's file loading,
// which would load the desktop's whole MIME-type database at every start.
bool ReadInformationPage(const wxString& path, wxString& html)
{
    wxFile file;
    if (!file.Open(path)) return false;  // wx has reported the file and the reason
    std::string bytes;
    if (!ReadUpTo(file, maxPageBytes, bytes)) return false;
    if (bytes.size() > maxPageBytes) {
        wxLogError("%s", FillIn(ShownText("PageTooLarge"), {{"path", path}}));
        return false;
    }
    html = DecodePage(std::move(bytes), path);
    return true;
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
    SetShownLanguage(settings.languages, pLanguageCombo->GetValue());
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
    ApplyOrderHistoryTexts();
    pSupportLink->SetLabel(CatalogueText("SupportLink"));

    // a missing page keeps the previous one on view rather than an error
    const wxString page =
        GetConfigFolder() + "information" + wxFileName::GetPathSeparator() + InformationPageFile(entry.Name);
    wxString html;
    if (wxFileName::FileExists(page) && ReadInformationPage(page, html)) {
        // relative links and pictures in the page resolve beside it
        if (wxFileSystem* files = pInfoHtml->GetParser()->GetFS()) files->ChangePathTo(page);
        pInfoHtml->SetPage(html);
    }

    FitToLabels();
    Refresh(true);
    Update();
}
