#pragma once
// The saved user name and password: the stored password read at start without
// waiting, a password typed into the file protected, Save through the keyring
// and what is said when it fails, a pending save waited for at exit. It asks
// the window, through AccountHost, for the fields, the Save button and a box.
#include "storage/background_task.h"
#include "storage/user_data_protection.h"
#include "storage/user_preferences.h"
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

class wxTimer;

/// What the account needs from the window: the two fields, the Save button,
/// the pointer and a box at exit, and the catalogue's texts.
class AccountHost
{
public:
    virtual ~AccountHost() = default;
    /// The user name and the password as the fields show them now.
    virtual void EnteredAccount(wxString& username, wxString& password) = 0;
    /// The saved password was read: the password field now holds it, unless
    /// the user typed one meanwhile.
    virtual void ShowSavedPassword(const wxString& password) = 0;
    /// Whether the account's Save is on offer.
    virtual void OfferSave(bool offered) = 0;
    /// The program waits for the keyring before it ends.
    virtual void WaitingForKeyring(bool waiting) = 0;
    /// A warning the user must see before the program ends.
    virtual void Warn(const wxString& text) = 0;
    /// An optional catalogue text in the window's language.
    virtual wxString Text(const char* key) const = 0;
};

/// The keyring's two calls, made on a thread of their own; tests put a keyring
/// that answers when told in their place.
struct KeyringCalls
{
    std::function<ProtectResult(const std::string& clear, std::string& blob, KeyringPrompt prompt,
                                std::string* detail)>
        protect;
    std::function<UnprotectResult(const std::string& blob, std::string& clear)> unprotect;
};

/// ProtectForUser and UnprotectForUserExplained: the desktop's keyring, or the key file.
KeyringCalls DesktopKeyring();

class SavedAccount
{
public:
    /// prefs is the settings record's, as read at start; the keyring is asked
    /// at once, off the GUI thread, and its answers are taken on the GUI thread.
    SavedAccount(AccountHost& host, UserPreferences& prefs, KeyringCalls keyring = DesktopKeyring());
    ~SavedAccount();

    /// The account's Save: the user name at once, a new password once the
    /// keyring has protected it. A Save while the keyring works follows its answer.
    void Save();
    /// Puts the saved password in place once the keyring has answered,
    /// waiting for it at most wait: an upload needs it.
    void AwaitSavedPassword(std::chrono::milliseconds wait);
    /// Why the saved password could not be read; empty when it was.
    const wxString& PasswordProblem() const { return passwordProblem; }
    /// At exit: a new password on its way to the keyring is waited for at most
    /// limit; one still not stored is lost with a word, the user name kept.
    void FinishBeforeExit(std::chrono::seconds limit);
    /// The keyring still works on a read or a save.
    bool KeyringWorking() const { return passwordRead.Active() || passwordSave.Active(); }

    /// Takes the keyring's answers; the account's timer calls it on the GUI thread.
    void TakeAnswers();

private:
    struct PasswordReadAnswer
    {
        UnprotectResult result;
        std::string clear;
    };
    struct PasswordSaveAnswer
    {
        ProtectResult result;
        std::string blob;
        std::string detail;
    };
    void SaveNow();
    void StartPasswordRead();
    void StartPasswordSave(const wxString& password, KeyringPrompt prompt);
    void FinishPasswordSave(std::chrono::milliseconds wait);
    void TakeStartProtection(const PasswordSaveAnswer& answer);
    void TakeSavedPassword(const PasswordSaveAnswer& answer);
    wxString WhyNotProtected(const PasswordSaveAnswer& answer) const;

    AccountHost& host;
    UserPreferences& prefs;
    KeyringCalls keyring;
    BackgroundTask<PasswordReadAnswer> passwordRead;
    BackgroundTask<PasswordSaveAnswer> passwordSave;
    wxString passwordBeingSaved;
    bool userSavesPassword = false;  // the keyring works for the user's Save, not for the program
    bool saveFollows = false;        // a Save pressed while the keyring worked waits for its answer
    wxString passwordProblem;
    std::unique_ptr<wxTimer> answerPoll;
};
