#include "account/saved_account.h"
#include "localisation/optional_texts.h"
#include "storage/password_protection.h"
#include "storage/preferences_file.h"
#include <wx/log.h>
#include <wx/timer.h>

namespace {
/// While it lives, errors reach the log as warnings: a box only answers something the user did.
class ErrorsOnlyLogged : public wxLog
{
public:
    ErrorsOnlyLogged() : previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorsOnlyLogged() override { wxLog::SetActiveTarget(previous); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        wxLog::SetActiveTarget(previous);
        wxLog::OnLog(level == wxLOG_Error ? wxLogLevel(wxLOG_Warning) : level, msg, info);
        wxLog::SetActiveTarget(this);
    }

private:
    wxLog* previous;
};

/// Polls the keyring's answers from the GUI thread.
class AnswerPoll : public wxTimer
{
public:
    explicit AnswerPoll(SavedAccount& account) : account(account) {}
    void Notify() override { account.TakeAnswers(); }

private:
    SavedAccount& account;
};
}

KeyringCalls DesktopKeyring()
{
    KeyringCalls calls;
    calls.protect = [](const std::string& clear, std::string& blob, KeyringPrompt prompt, std::string* detail) {
        return ProtectForUser(clear, blob, prompt, detail);
    };
    calls.unprotect = [](const std::string& blob, std::string& clear) {
        return UnprotectForUserExplained(blob, clear);
    };
    return calls;
}

SavedAccount::SavedAccount(AccountHost& host, UserPreferences& prefs, KeyringCalls keyring)
    : host(host), prefs(prefs), keyring(std::move(keyring)), answerPoll(std::make_unique<AnswerPoll>(*this))
{
    StartPasswordRead();
}

SavedAccount::~SavedAccount() = default;

void SavedAccount::Save()
{
    if (passwordSave.Active()) {
        // the keyring still works on the start's protection or an earlier Save: this one follows it
        saveFollows = true;
        host.OfferSave(false);
        wxLogMessage("Save waits for the keyring to answer an earlier request; the account is saved after it.");
        return;
    }
    SaveNow();
}

void SavedAccount::SaveNow()
{
    AwaitSavedPassword(std::chrono::milliseconds(0));
    wxString typed;
    host.EnteredAccount(prefs.username, typed);
    if (typed == prefs.password && !PasswordTypedByHand(prefs)) {
        // a failed write was reported by the writer; keep Save on offer for a retry
        if (WritePreferences(prefs)) host.OfferSave(false);
        return;
    }
    // Only a new password may need the keyring, and its prompt may stay open
    // for long: the window goes on meanwhile and the file is written after.
    host.OfferSave(false);
    userSavesPassword = true;
    StartPasswordSave(typed, KeyringPrompt::Allowed);
}

void SavedAccount::StartPasswordSave(const wxString& password, KeyringPrompt prompt)
{
    passwordBeingSaved = password;
    const wxScopedCharBuffer utf8 = password.utf8_str();
    passwordSave.Start([protect = keyring.protect, clear = std::string(utf8.data(), utf8.length()), prompt] {
        PasswordSaveAnswer answer;
        answer.result = protect(clear, answer.blob, prompt, &answer.detail);
        return answer;
    });
    answerPoll->Start(50);
}

void SavedAccount::FinishPasswordSave(std::chrono::milliseconds wait)
{
    std::optional<PasswordSaveAnswer> answer = passwordSave.Take(wait);
    if (!answer)
        return;
    if (userSavesPassword) {
        userSavesPassword = false;
        TakeSavedPassword(*answer);
    } else {
        TakeStartProtection(*answer);
    }
    if (saveFollows) {
        saveFollows = false;
        SaveNow();
    }
}

wxString SavedAccount::WhyNotProtected(const PasswordSaveAnswer& answer) const
{
    if (answer.result == ProtectResult::NeedsPrompt)  // only the start asks for no prompt
        return "the keyring is locked";
    if (answer.result == ProtectResult::Cancelled)
        return host.Text("KeyringCancelledReason");
    if (answer.result == ProtectResult::NoKeyFile)  // its detail names the file, no keyring internals
        return FillIn(host.Text("NoKeyFileReason"), {{"detail", wxString::FromUTF8(answer.detail.c_str())}});
    return host.Text("NoKeyringReason");
}

void SavedAccount::TakeStartProtection(const PasswordSaveAnswer& answer)
{
    // Nobody pressed Save, and the window may never have been shown: the log
    // is the only place for the outcome, never a box.
    if (answer.result != ProtectResult::Protected) {
        if (!answer.detail.empty())
            wxLogMessage("The keyring said: %s", wxString::FromUTF8(answer.detail.c_str()));
        wxLogWarning("The password typed into the preferences file stays unprotected until Save is pressed: %s.",
                     WhyNotProtected(answer));
        return;
    }
    prefs.password = prefs.storedPasswordClear = passwordBeingSaved;
    prefs.storedPassword = EncodePasswordBlob(answer.blob);
    prefs.storedPasswordKnown = true;
    ErrorsOnlyLogged quiet;
    if (WritePreferences(prefs))
        wxLogMessage("The password typed into the preferences file is now protected.");
}

void SavedAccount::TakeSavedPassword(const PasswordSaveAnswer& answer)
{
    if (answer.result != ProtectResult::Protected) {
        // the keyring's own words (object paths and the like) are for the log only
        if (!answer.detail.empty())
            wxLogMessage("The keyring said: %s", wxString::FromUTF8(answer.detail.c_str()));
        // the username stands on its own; prefs.password is still the previous one
        const bool saved = WritePreferences(prefs);
        const wxString previous = host.Text(prefs.storedPassword.empty() ? "NoPasswordYet" : "PreviousPasswordStays");
        const wxString why = WhyNotProtected(answer);
        if (saved)
            wxLogError("%s", FillIn(host.Text("PasswordNotSaved"), {{"reason", why}, {"previous", previous}}));
        host.OfferSave(true);
        return;
    }
    prefs.password = prefs.storedPasswordClear = passwordBeingSaved;
    prefs.storedPassword = EncodePasswordBlob(answer.blob);
    prefs.storedPasswordKnown = true;
    if (WritePreferences(prefs))
        wxLogMessage("The new password was saved.");
    else
        host.OfferSave(true);
}

void SavedAccount::StartPasswordRead()
{
    if (PasswordTypedByHand(prefs)) {
        // protected off the GUI thread, never with a prompt
        StartPasswordSave(prefs.password, KeyringPrompt::Never);
        return;
    }
    std::string blob;
    if (prefs.storedPasswordKnown || !DecodeProtectedPassword(prefs.storedPassword, blob))
        return;
    passwordRead.Start([unprotect = keyring.unprotect, blob] {
        PasswordReadAnswer answer;
        answer.result = unprotect(blob, answer.clear);
        return answer;
    });
    answerPoll->Start(20);
}

void SavedAccount::AwaitSavedPassword(std::chrono::milliseconds wait)
{
    std::optional<PasswordReadAnswer> answer = passwordRead.Take(wait);
    if (!answer) {
        if (passwordRead.Active() && wait.count() > 0) {
            passwordProblem = host.Text("KeyringTooSlow");
            wxLogWarning("%s", passwordProblem);
        }
        return;
    }
    if (answer->result != UnprotectResult::Unprotected) {
        passwordProblem = UnreadablePasswordMessage(answer->result);
        wxLogWarning("%s", passwordProblem);
        return;
    }
    passwordProblem.clear();
    prefs.password = prefs.storedPasswordClear = wxString::FromUTF8(answer->clear.data(), answer->clear.size());
    prefs.storedPasswordKnown = true;
    host.ShowSavedPassword(prefs.password);
}

void SavedAccount::TakeAnswers()
{
    AwaitSavedPassword(std::chrono::milliseconds(0));
    FinishPasswordSave(std::chrono::milliseconds(0));
    if (!KeyringWorking())
        answerPoll->Stop();
}

void SavedAccount::FinishBeforeExit(std::chrono::seconds limit)
{
    // a new password on its way to the keyring would be lost without a word
    if (!(userSavesPassword || saveFollows) || !passwordSave.Active())
        return;
    wxLogMessage("Closing: waiting up to %d s for the keyring to store the new password.", int(limit.count()));
    host.WaitingForKeyring(true);
    // a Save that follows the start's protection needs the keyring twice
    const auto end = std::chrono::steady_clock::now() + limit;
    while (passwordSave.Active() && std::chrono::steady_clock::now() < end)
        FinishPasswordSave(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    host.WaitingForKeyring(false);
    if (passwordSave.Active() && (userSavesPassword || saveFollows)) {
        // prefs.password is still the previous one: only the username is new
        wxString typed;
        host.EnteredAccount(prefs.username, typed);
        WritePreferences(prefs);
        host.Warn(host.Text("NewPasswordNotStored"));
    }
}
