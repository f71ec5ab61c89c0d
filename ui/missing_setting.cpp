/*
 * Tells the user, in the log and in a warning box, which address setting is empty and in which
 * file, building the box's text from a catalogue template.
 */
#include "ui/missing_setting.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include <cstring>
#include <wx/log.h>
#include <wx/msgdlg.h>

// On Windows "Register" gives <URL type="Register" link="..."/> (MSI property REGISTER_URL); a
// type that matches none of the three compared gets ORDER_PAGE_URL.
wxString AddressSetting(const char* urlType)
{
    wxString setting = wxString::Format("<URL type=\"%s\" link=\"...\"/>", urlType);
#ifdef __WXMSW__
    // the MSI's public properties, as docs/windows.md names them
    const char* property = std::strcmp(urlType, "Webservice") == 0 ? "WEBSERVICE_URL"
                           : std::strcmp(urlType, "Register") == 0 ? "REGISTER_URL"
                           : std::strcmp(urlType, "Password") == 0 ? "LOST_PASSWORD_URL"
                                                                   : "ORDER_PAGE_URL";
    setting += wxString::Format(" (MSI property %s)", property);
#endif
    return setting;
}

void TellLinkNotSet(wxWindow* parent, const wxString& linkLabel, const char* urlType, const wxString& text)
{
    const wxString file = GetConfigFilePath();
    // Logged first, since the message box below blocks until it is dismissed.
    wxLogMessage("The link \"%s\" has no address: <URL type=\"%s\"> in %s is empty; no page was opened.", linkLabel,
                 urlType, file);
    wxString message = FillIn(text, {{"link", linkLabel}, {"setting", AddressSetting(urlType)}, {"file", file}});
    // The catalogue's text marks its line breaks with ~.
    message.Replace("~", "\n");
    wxMessageBox(message, "Korvel Scanner", wxOK | wxICON_WARNING, parent);
}
