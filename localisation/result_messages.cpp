// Tells the user how an upload ended, in the language the window shows.
#include "localisation/language_catalogue.h"
#include "localisation/optional_texts.h"
#include "ui/lumitra_frm.h"
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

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

/// The entry of the language the window shows: the selected item, not the
/// edit text; they agree after any selection.
LanguageEntry ShownLanguage(const LanguageList& languages, const wxComboBox& combo)
{
    const int selected = combo.GetSelection();
    return FindLanguage(languages, selected == wxNOT_FOUND ? wxString() : combo.GetString(selected));
}

wxString OrEnglish(const wxString& text, const wxString& english)
{
    return text.empty() ? english : text;
}
}

void CLumitraFrm::ShowResultMessage(int code, const wxString& addition)
{
    wxString message = MessageForCode(ShownLanguage(settings.languages, *pLanguageCombo).errors, code);
    message.Replace("~", "\n");
    // a refusal of an empty login or of a password that never left the keyring is not a wrong password
    if (code == 401 && pUnameText->GetValue().empty()) {
        message = OptionalText(settings.languages, language, "Err401NoAccount");
    } else if (code == 401 && pPasswdText->GetValue().empty() && !passwordProblem.empty()) {
        message = OptionalText(settings.languages, language, "Err401PasswordUnreadable") + "\n\n" + passwordProblem;
    }
    if (!addition.empty())
        message += (message.empty() ? "" : "\n\n") + addition;
    wxMessageBox(message, "Korvel Scanner", wxOK | wxICON_ERROR);
}

bool CLumitraFrm::AskSendAgain(size_t count)
{
    // optional in the catalogue: a catalogue from before this question still works
    const LanguageEntry entry = ShownLanguage(settings.languages, *pLanguageCombo);
    wxString question = OrEnglish(
        entry.AlreadyTakenQuestion,
        "At {time} the web shop already took the first {count} barcode(s) now on the scanner, but the scanner "
        "could not be cleared then.~This scanner stores no scan times, so it cannot tell whether these are the same "
        "barcodes or new scans of the same articles.~Send them again with this order, or leave them out?");
    const wxDateTime now = wxDateTime::Now();
    question.Replace("{count}", wxString::Format("%zu", count));
    question.Replace("{time}", sentAt.IsSameDate(now) ? sentAt.FormatTime()
                                                       : sentAt.FormatDate() + " " + sentAt.FormatTime());
    question.Replace("~", "\n");
    wxMessageDialog box(this, question, "Korvel Scanner", wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
    box.SetYesNoLabels(OrEnglish(entry.SendAgainButton, "Send again"), OrEnglish(entry.LeaveOutButton, "Leave out"));
    // only an explicit choice leaves them out: a closed box sends them
    return box.ShowModal() != wxID_NO;
}
