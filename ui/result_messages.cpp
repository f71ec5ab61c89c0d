// Tells the user how an upload ended, in the language the window shows.
#include "localisation/language_catalogue.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include "ui/lumitra_frm.h"
#include "ui/missing_setting.h"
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

/// Nothing could be posted: not a network fault but a shop that set no address.
/// Catalogues older than this message lack it, so English stands in.
wxString NoAddressMessage(const ErrorMessages& errors)
{
    const wxString text = errors.ErrNoAddress.empty()
                              ? wxString("No web shop address is set, so your order could not be sent.~Ask your web "
                                         "shop to set its address in the file below.")
                              : errors.ErrNoAddress;
    // which setting, then the file on a line of its own
    return text + "~~" + AddressSetting("Webservice") + "~" + GetConfigFilePath();
}
}

void CLumitraFrm::ShowResultMessage(int code, const wxString& addition)
{
    const LanguageEntry shown = ShownLanguage(settings.languages, *pLanguageCombo);
    const wxString language = shown.Name;
    wxString message = MessageForCode(shown.errors, code);
    if (code == 0 && settings.service.webserviceUrl.empty())
        message = NoAddressMessage(shown.errors);
    message.Replace("~", "\n");
    // a refusal of an empty login or of a password that never left the keyring is not a wrong password
    if (code == 401 && pUnameText->GetValue().empty()) {
        message = OptionalText(settings.languages, language, "Err401NoAccount");
    } else if (code == 401 && pPasswdText->GetValue().empty() && !account->PasswordProblem().empty()) {
        message = OptionalText(settings.languages, language, "Err401PasswordUnreadable") + "\n\n" + account->PasswordProblem();
    }
    if (!addition.empty())
        message += (message.empty() ? "" : "\n\n") + addition;
    wxMessageBox(message, "Korvel Scanner", wxOK | wxICON_ERROR);
}

bool CLumitraFrm::AskSendTakenAgain(size_t count, const wxDateTime& sentAt)
{
    const wxString language = ShownLanguage(settings.languages, *pLanguageCombo).Name;
    wxString question = OptionalText(settings.languages, language, "AlreadyTakenQuestion");
    const wxDateTime now = wxDateTime::Now();
    question.Replace("{count}", wxString::Format("%zu", count));
    question.Replace("{time}", sentAt.IsSameDate(now) ? sentAt.FormatTime()
                                                       : sentAt.FormatDate() + " " + sentAt.FormatTime());
    wxMessageDialog box(this, question, "Korvel Scanner", wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
    box.SetYesNoLabels(OptionalText(settings.languages, language, "SendAgainButton"),
                       OptionalText(settings.languages, language, "LeaveOutButton"));
    // only an explicit choice leaves them out: a closed box sends them
    return box.ShowModal() != wxID_NO;
}

bool CLumitraFrm::AskSendSentAgain(const OrderSummary& order)
{
    BuildContents();
    const wxString language = ShownLanguage(settings.languages, *pLanguageCombo).Name;
    wxString question = OptionalText(settings.languages, language, "SentAgainQuestion");
    const wxDateTime now = wxDateTime::Now();
    const auto when = [&now](const wxDateTime& t) {
        if (!t.IsValid()) return wxString("?");
        return t.IsSameDate(now) ? t.FormatTime() : t.FormatDate() + " " + t.FormatTime();
    };
    question.Replace("{recorded}", when(order.recorded));
    question.Replace("{time}", when(order.attempted));
    question.Replace("~", "\n");
    wxMessageDialog box(this, question, "Korvel Scanner", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    box.SetYesNoLabels(OptionalText(settings.languages, language, "SendAgainButton"),
                       OptionalText(settings.languages, language, "DoNotSendButton"));
    // the default, Escape and closing the box all leave the order as it is
    return box.ShowModal() == wxID_YES;
}
