// Tells the user how an upload ended, in the language the window shows.
#include "localisation/language_catalogue.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include "ui/accessible_name.h"
#include "ui/lumitra_frm.h"
#include "ui/missing_setting.h"
#include <wx/combobox.h>
#include <atomic>
#include <future>
#include <chrono>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>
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

/// A time in a question: the time alone today, with its date before.
wxString WhenForQuestion(const wxDateTime& t)
{
    if (!t.IsValid()) return "?";
    return t.IsSameDate(wxDateTime::Now()) ? t.FormatTime() : t.FormatDate() + " " + t.FormatTime();
}

/// The program's own windows take no clicks while it lives: an upload or a
/// question is under way. Unlike a modal box it leaves the tray icon's menu live.
/// A window may still be closed meanwhile (the window manager's close button),
/// so each is held by a weak reference.
class OwnWindowsWait
{
public:
    OwnWindowsWait(wxWindow* frame, wxWindow* history)
    {
        Also(frame);
        Also(history);
    }
    /// A window opened meanwhile (the order history from the tray) waits too.
    void Also(wxWindow* window)
    {
        if (!window || !window->IsEnabled()) return;
        window->Disable();
        disabled.emplace_back(window);
    }
    ~OwnWindowsWait()
    {
        for (const wxWeakRef<wxWindow>& window : disabled)
            if (window) window->Enable();
    }

private:
    std::vector<wxWeakRef<wxWindow>> disabled;
};

/// Collects what the upload's thread logs, to be logged on the GUI thread in
/// its place: the log's lines stay in order and the GUI's log is touched by one thread.
class ThreadLog : public wxLog
{
public:
    void PlayBack()
    {
        for (const Line& line : lines) wxLog::OnLog(line.level, line.text, line.info);
        lines.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        lines.push_back({level, msg, info});
    }

private:
    struct Line
    {
        wxLogLevel level;
        wxString text;
        wxLogRecordInfo info;
    };
    std::vector<Line> lines;
};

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
    question.Replace("{count}", wxString::Format("%zu", count));
    question.Replace("{time}", WhenForQuestion(sentAt));
    question.Replace("~", "\n");
    // only an explicit choice leaves them out: a closed box sends them
    return AskInOwnBox(question, OptionalText(settings.languages, language, "SendAgainButton"),
                       OptionalText(settings.languages, language, "LeaveOutButton"), wxID_YES) != wxID_NO;
}

bool CLumitraFrm::AskSendSentAgain(const OrderSummary& order)
{
    BuildContents();
    const wxString language = ShownLanguage(settings.languages, *pLanguageCombo).Name;
    wxString question = OptionalText(settings.languages, language, "SentAgainQuestion");
    question.Replace("{recorded}", WhenForQuestion(order.recorded));
    question.Replace("{time}", WhenForQuestion(order.attempted));
    question.Replace("~", "\n");
    // the default, Escape, closing the box and Exit all leave the order as it is
    return AskInOwnBox(question, OptionalText(settings.languages, language, "SendAgainButton"),
                       OptionalText(settings.languages, language, "DoNotSendButton"), wxID_NO) == wxID_YES &&
           !exitRequested;
}

int CLumitraFrm::AskInOwnBox(const wxString& question, const wxString& yesLabel, const wxString& noLabel,
                             int defaultId)
{
    // A box of our own with a loop of its own rather than a modal one: a modal
    // box holds the whole program, the tray icon's menu too, and Exit chosen
    // there meanwhile must answer it (RequestExit).
    wxDialog box(this, wxID_ANY, "Korvel Scanner", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "question");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&box, wxID_ANY, question), 0, wxALL, 15);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* yes = new wxButton(&box, wxID_YES, yesLabel);
    auto* no = new wxButton(&box, wxID_NO, noLabel);
    buttons->Add(yes, 0, wxALL, 5);
    buttons->Add(no, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    box.SetSizerAndFit(sizer);
    wxButton* byDefault = defaultId == wxID_YES ? yes : no;
    byDefault->SetDefault();
    box.SetEscapeId(defaultId);  // Escape takes the safe choice, as the default does
    int answered = wxID_CANCEL;
    wxGUIEventLoop loop;
    const auto answer = [&](int id) {
        answered = id;
        if (loop.IsRunning()) loop.Exit();
    };
    yes->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { answer(wxID_YES); });
    no->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { answer(wxID_NO); });
    box.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) { answer(wxID_CANCEL); });
    endQuestion = [&] { answer(wxID_CANCEL); };
    {
        OwnWindowsWait waiting(this, historyWindow);
        box.Centre();
        AnnounceAsDialog(&box);
        box.Show();
        byDefault->SetFocus();
        loop.Run();
    }
    endQuestion = nullptr;
    return answered;
}

int CLumitraFrm::WhileSending(const wxString& shop, const std::function<int()>& upload)
{
    // Only what upload captured is touched by the thread, and it lives until
    // the join below; Exit ends the transfer through the pipeline's abandon flag.
    std::promise<int> result;
    std::future<int> finished = result.get_future();
    ThreadLog threadLog;
    std::thread worker([&] {
        wxLog::SetThreadActiveTarget(&threadLog);
        const int code = upload();
        wxLog::SetThreadActiveTarget(nullptr);
        result.set_value(code);
        wxWakeUpIdle();
    });
    // a shop that answers at once leaves the window as it was
    if (finished.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready) {
        OwnWindowsWait waiting(this, historyWindow);
        const wxString language = ShownLanguage(settings.languages, *pLanguageCombo).Name;
        wxDialog notice(this, wxID_ANY, OptionalText(settings.languages, language, "SendingTitle"),
                        wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP, "sending");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* text = new wxStaticText(&notice, wxID_ANY,
                                      FillIn(OptionalText(settings.languages, language, "SendingOrder"),
                                             {{"shop", shop}}));
        text->Wrap(FromDIP(360));
        sizer->Add(text, 0, wxALL, 15);
        notice.SetSizerAndFit(sizer);
        notice.Centre();
        AnnounceAsDialog(&notice);  // a screen reader speaks it as it appears
        notice.Show();
        // Boxes for what was logged meanwhile wait until the result is known,
        // as they would if the upload had been quick.
        wxLog::Suspend();
        wxGUIEventLoop loop;
        wxTimer poll;
        // A box or question opened on top runs a loop of its own; this one
        // ends only when it is the innermost again.
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            waiting.Also(historyWindow);
            if (finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                wxEventLoopBase::GetActive() == &loop)
                loop.Exit();
        });
        poll.Start(50);
        loop.Run();
        poll.Stop();
        wxLog::Resume();
    }
    worker.join();
    threadLog.PlayBack();
    return finished.get();
}

void CLumitraFrm::RequestExit()
{
    if (!orders->Busy()) {
        Close(true);
        return;
    }
    // Closing now would destroy the window under the upload or question on its
    // stack: the upload is given up, an open question answered "Do not send",
    // and the window closes as the pipeline leaves (OrdersIdle).
    wxLogMessage("Exit chosen while an order is under way: it is given up, and an open question answered \"Do not "
                 "send\".");
    exitRequested = true;
    orders->Abandon();
    if (endQuestion) endQuestion();
}

void CLumitraFrm::OrdersIdle()
{
    if (exitRequested) Close(true);
}
