// Tells the user how an upload ended, in the language the window shows.
#include "localisation/language_catalogue.h"
#include "storage/data_folders.h"
#include "ui/lumitra_frm.h"
#include <wx/combobox.h>
#include <wx/msgdlg.h>

namespace {
// The five known codes never fall back to DefaultError, even when their own
// text is empty: an empty box is what the catalogue asked for.
wxString MessageForCode(const ErrorMessages& errors, int code)
{
    switch (code) {
    case 0: return errors.Err0;
    case 206: return errors.Err206;
    case 401: return errors.Err401;
    case 403: return errors.Err403;
    case 500: return errors.Err500;
    default: return errors.DefaultError;
    }
}

/// Nothing could be posted: not a network fault but a shop that set no address.
/// Catalogues older than this message lack it, so English stands in.
wxString NoAddressMessage(const ErrorMessages& errors)
{
    const wxString text = errors.ErrNoAddress.empty()
                              ? wxString("No web shop address is set, so your order could not be sent.~Your barcodes "
                                         "are kept: ask your web shop to set its address in the file below, then use "
                                         "\"Resend Last Order\".")
                              : errors.ErrNoAddress;
    return text + "~~" + GetConfigFilePath();
}
}

void CLumitraFrm::ShowResultMessage(int code, const wxString& addition)
{
    // the selected item, not the edit text: they agree after any selection
    const int selected = pLanguageCombo->GetSelection();
    const wxString language = selected == wxNOT_FOUND ? wxString() : pLanguageCombo->GetString(selected);
    const ErrorMessages& errors = FindLanguage(settings.languages, language).errors;
    wxString message = MessageForCode(errors, code);
    if (code == 0 && settings.service.webserviceUrl.empty())
        message = NoAddressMessage(errors);
    message.Replace("~", "\n");
    if (!addition.empty())
        message += (message.empty() ? "" : "\n\n") + addition;
    wxMessageBox(message, "Korvel Scanner", wxOK | wxICON_ERROR);
}
