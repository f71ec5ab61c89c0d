#include "tests/ui/ui_test_support.h"
#include "storage/data_folders.h"
#include "tests/support/test_env.h"
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <stdexcept>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace {
const char* const labelFields[] = {
    "AccountStaticbox", "AccountStaticText", "UsernameStaticText", "PasswordStaticText", "RegisterLink",
    "LostUsernamePasswordLink", "SaveUsernamePasswordButton", "OrderStaticBox", "OrderStaticText",
    "ResendLastOrderLink", "SettingStaticBox", "LanguageStaticText", "ComPortStaticText", "AutoscanButton",
    "SaveSettingsButton"};
const char* const errorFields[] = {"DefaultError", "Err206", "Err401", "Err403", "Err500", "Err0"};
}

std::string LanguageXml(const std::string& name, const std::string& tag)
{
    std::string xml = "  <Language>\n    <Name>" + name + "</Name>\n    <Id>" + tag + "</Id>\n";
    for (const char* field : labelFields)
        xml += std::string("    <") + field + ">" + tag + " " + field + "</" + field + ">\n";
    xml += "    <ErrorsMsgs>\n";
    for (const char* field : errorFields)
        xml += std::string("      <") + field + ">" + tag + " " + field + "</" + field + ">\n";
    return xml + "    </ErrorsMsgs>\n  </Language>\n";
}

std::string ThreeLanguages()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n" + LanguageXml("English", "en") +
           LanguageXml("Dutch", "nl") + LanguageXml("French", "fr") + "</Languages>\n";
}

void WriteTestConfig(const std::string& languagesXml, const std::vector<std::string>& pages,
                     const std::string& webserviceUrl)
{
    // beside this binary, never the installed folder GetConfigFolder falls back to
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.AppendDir("config");
    const wxString folder = beside.GetPathWithSep();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    if (GetConfigFolder() != folder) throw std::runtime_error("config folder is not beside the test");
    WriteFileBytes(folder + "config.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n  <URLS>\n"
                   "    <URL type=\"Webservice\" link=\"" + webserviceUrl + "\"/>\n"
                   "    <URL type=\"Register\" link=\"http://shop.example/register\"/>\n"
                   "    <URL type=\"Password\" link=\"http://shop.example/lost\"/>\n"
                   "    <URL type=\"Redirect\" link=\"http://shop.example/orders\"/>\n"
                   "  </URLS>\n</Config>\n");
    WriteFileBytes(folder + "logo.png", ReadFileBytes(KORVEL_LOGO_FILE));
    if (!languagesXml.empty()) WriteFileBytes(folder + "languages.xml", languagesXml);
    for (const std::string& page : pages)
        WriteFileBytes(folder + "information/" + page, "<html><body>page " + page + "</body></html>");
}

FrameUnderTest::FrameUnderTest() : frame(new CLumitraFrm("Korvel Scanner"))
{
    // as the first Show does; the tests look at the controls of a hidden window
    frame->BuildContents();
}

FrameUnderTest::~FrameUnderTest()
{
    // the test may have destroyed it already (tray exit)
    if (wxTopLevelWindows.Find(frame) && !frame->IsBeingDeleted()) frame->Destroy();
    Settle();
}

void Settle()
{
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
    }
}

void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

void Type(wxTextCtrl* field, const wxString& text)
{
    field->AppendText(text);
}

void ChooseLanguage(wxComboBox* combo, const wxString& name)
{
    const int index = combo->FindString(name, true);
    combo->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
    event.SetEventObject(combo);
    event.SetInt(index);
    event.SetString(name);
    combo->HandleWindowEvent(event);
}
