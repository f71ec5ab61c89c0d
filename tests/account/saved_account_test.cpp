// The account's rules without a window: a host that plays the two fields and
// the Save button, and a keyring that answers when the test lets it (the real
// key file behind it), or the desktop's keyring itself.
#include "account/saved_account.h"
#include "localisation/optional_texts.h"
#include "storage/password_protection.h"
#include "storage/preferences_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>

namespace {
/// The window as the account sees it.
class Host : public AccountHost
{
public:
    wxString username, password;  // what the fields show
    bool saveOffered = true;      // the user typed, so Save is on offer
    // Keeps, in call order, the passwords shown, the waiting notices and the boxes. Cases compare
    // the whole list, so an empty one proves that the window was told none of these.
    std::vector<std::string> events;

    void EnteredAccount(wxString& u, wxString& p) override
    {
        u = username;
        p = password;
    }
    void ShowSavedPassword(const wxString& p) override
    {
        events.push_back("shown " + p.utf8_string());
        // Fills only an empty field, so a password already typed is not overwritten by a saved one
        // that arrives late.
        if (password.empty()) password = p;
    }
    void OfferSave(bool offered) override { saveOffered = offered; }
    void WaitingForKeyring(bool waiting) override { events.push_back(waiting ? "waiting" : "done waiting"); }
    void Warn(const wxString& text) override { events.push_back("box " + text.utf8_string()); }
    wxString Text(const char* key) const override { return English(key); }

    // Static, so a case can build the wording it expects without a Host of its own.
    static wxString English(const char* key) { return OptionalText(LanguageList(), wxString(), key); }
};

/// A keyring whose calls wait until the test opens it, then answer as told:
/// the real key file, or the failure the case gives.
class GatedKeyring
{
public:
    // The callbacks share this state, so a call still blocked when the GatedKeyring is gone has a
    // live mutex and condition to wake on.
    GatedKeyring() : state(std::make_shared<State>()) {}
    ~GatedKeyring()
    {
        // a call still waiting ends without touching the next test's key
        std::lock_guard<std::mutex> lock(state->mutex);
        // Both flags are needed: open ends the wait, and abandoned makes the woken call return
        // before it reaches the real key functions.
        state->reply.abandoned = state->open = true;
        state->opened.notify_all();
    }

    // Nothing shuts the gate again: calls already waiting go on, and later ones pass straight
    // through.
    void Open()
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->open = true;
        state->opened.notify_all();
    }
    // Sets the reply for all calls that pass the gate from now on, not just the next one. A
    // waiting call copies the reply as it gets through, so the answer has to be set before Open to
    // reach it.
    void Answer(ProtectResult protect, UnprotectResult unprotect, const std::string& detail = "")
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->reply = Reply{protect, unprotect, detail, false};
    }
    int CallCount() const
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->calls;
    }

    KeyringCalls Calls()
    {
        KeyringCalls calls;
        // Captures the shared state and not this, so the callbacks stay valid for as long as
        // anyone keeps them.
        calls.protect = [s = state](const std::string& clear, std::string& blob, KeyringPrompt prompt,
                                    std::string* detail) {
            const Reply reply = s->Wait();
            if (reply.abandoned) return ProtectResult::Failed;
            // Only Protected goes on to the real protection. Any other answer hands back the
            // case's detail and leaves blob as it was, so detail must point to a string.
            if (reply.protect != ProtectResult::Protected) {
                *detail = reply.detail;
                return reply.protect;
            }
            return ProtectForUser(clear, blob, prompt, detail);
        };
        calls.unprotect = [s = state](const std::string& blob, std::string& clear) {
            const Reply reply = s->Wait();
            if (reply.abandoned) return UnprotectResult::KeyUnavailable;
            if (reply.unprotect != UnprotectResult::Unprotected) return reply.unprotect;
            return UnprotectForUserExplained(blob, clear);
        };
        return calls;
    }

private:
    struct Reply
    {
        ProtectResult protect = ProtectResult::Protected;
        UnprotectResult unprotect = UnprotectResult::Unprotected;
        std::string detail;
        bool abandoned = false;
    };
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int calls = 0;
        Reply reply;

        Reply Wait()
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Counted before the wait, so CallCount includes a call that is still blocked.
            ++calls;
            // The predicate also covers an Open that came before this call, and a wakeup without a
            // cause.
            opened.wait(lock, [this] { return open; });
            // Copied under the lock but used by the caller without it, so slow key work does not
            // hold up Open or CallCount.
            return reply;
        }
    };
    std::shared_ptr<State> state;
};

/// Runs the program's event loop, so the account's timer takes the keyring's answers.
void RunUntilKeyringDone(const SavedAccount& account)
{
    std::unique_ptr<wxEventLoopBase> loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    // Makes the loop the active one for this scope and restores the previous one on return.
    wxEventLoopActivator active(loop.get());
    // Each round waits at most 10 ms for an event, so 3000 idle rounds give up after about 30
    // seconds instead of hanging the suite.
    for (int i = 0; i < 3000 && account.KeyringWorking(); ++i)
        loop->DispatchTimeout(10);
    // A fatal assertion leaves only this function; the calling test goes on to its own checks.
    ASSERT_FALSE(account.KeyringWorking()) << "the keyring's answer was never taken";
}

/// The preferences as the program reads them at start, the keyring not asked.
UserPreferences ReadAtStart()
{
    UserPreferences prefs;
    ReadPreferences(prefs, false);
    return prefs;
}

/// The password the file holds, read back with the keyring.
wxString SavedPassword()
{
    // Reads without the case's GatedKeyring, so the file can be checked even while that gate is
    // shut or told to refuse.
    UserPreferences prefs;
    ReadPreferences(prefs);
    return prefs.password;
}

// The element's raw text, still protected if it was saved so. Empty when either tag is missing,
// and also when the element itself is empty.
wxString PasswordElement()
{
    const std::string file = ReadFileBytes(PreferencesFilePath());
    // The opening tag is 10 characters long: with from at 40 and to at 60, the text starts at 50
    // and is 60 - 40 - 10 = 10 characters long.
    const size_t from = file.find("<Password>"), to = file.find("</Password>");
    return from == std::string::npos || to == std::string::npos
               ? wxString()
               : wxString::FromUTF8(file.substr(from + 10, to - from - 10));
}

void SaveProtected(const wxString& username, const wxString& password)
{
    UserPreferences prefs;
    prefs.username = username;
    prefs.password = password;
    ASSERT_TRUE(WritePreferences(prefs));
}

class AccountTest : public ::testing::Test
{
protected:
    void SetUp() override { IsolateUserData(); }
};

struct SaveCase
{
    // Also becomes the end of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    ProtectResult answer;
    std::string detail;
    const char* passwordAfter;  // what the file then holds
    bool offeredAgain;          // Save stays on offer for another try
    const char* reason;         // the catalogue's reason the box gives; null when saved
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaveCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveThroughKeyring : public AccountTest, public ::testing::WithParamInterface<SaveCase>
{
};
}

// The user name is saved whatever the keyring answers, the password only on Protected. With
// prompt_dismissed the file ends with "anna b" and "old pass", Save is offered again, and the log
// gives the reason together with the note on the previous password.
TEST_P(SaveThroughKeyring, WritesTheUserNameAndANewPasswordOnlyOnceProtected)
{
    const SaveCase& c = GetParam();
    SaveProtected("anna", "old pass");
    // Taken before the Save, so that a refused one can be shown to leave the stored text exactly
    // as it was, not merely a text that still reads back as the old password.
    const wxString oldElement = PasswordElement();
    UserPreferences prefs = ReadAtStart();
    Host host;
    GatedKeyring keyring;
    keyring.Answer(c.answer, UnprotectResult::Unprotected, c.detail);
    keyring.Open();
    SavedAccount account(host, prefs, keyring.Calls());
    host.username = "anna b";
    host.password = "new pass";

    LogCapture log;
    account.Save();
    // No race, although the gate is open: the answer is taken by a timer, and no event loop has
    // run since Save.
    EXPECT_FALSE(host.saveOffered);  // while the keyring works
    RunUntilKeyringDone(account);

    EXPECT_EQ(ReadAtStart().username, "anna b");
    EXPECT_EQ(SavedPassword(), c.passwordAfter);
    if (c.answer != ProtectResult::Protected) {
        EXPECT_EQ(PasswordElement(), oldElement);
    }
    // Holds for every answer: neither a success nor a refusal may leave the new password in clear
    // text.
    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()).find("new pass"), std::string::npos);
    EXPECT_EQ(host.saveOffered, c.offeredAgain);
    wxString said = "The new password was saved.";
    // Filled from the inside out: the detail goes into the reason's text, and that result into the
    // message. A null reason keeps the plain success line.
    if (c.reason)
        said = FillIn(Host::English("PasswordNotSaved"),
                      {{"reason", FillIn(Host::English(c.reason), {{"detail", c.detail}})},
                       {"previous", Host::English("PreviousPasswordStays")}});
    EXPECT_NE(log.text.Find(said), wxNOT_FOUND) << log.text;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SaveThroughKeyring,
    ::testing::Values(
        SaveCase{"protected", ProtectResult::Protected, "", "new pass", false, nullptr},
        SaveCase{"prompt_dismissed", ProtectResult::Cancelled, "", "old pass", true, "KeyringCancelledReason"},
        SaveCase{"no_keyring_no_key_file", ProtectResult::NoKeyFile, "/home/anna/key: read-only", "old pass", true,
                 "NoKeyFileReason"},
        SaveCase{"no_key_at_all", ProtectResult::Failed, "org.freedesktop.secrets: no reply", "old pass", true,
                 "NoKeyringReason"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// The gate is shut until Save has returned, which fixes the order: the start's protection is still
// under way when the Save comes, so the Save has to queue behind it and its password must be the
// one that lasts.
TEST_F(AccountTest, ASaveWhileTheStartProtectsATypedPasswordIsSavedWhenTheKeyringAnswers)
{
    WriteFileBytes(PreferencesFilePath(),
                   "<Preferences><Username>anna</Username><Password>typed pass</Password></Preferences>\n");
    UserPreferences prefs = ReadAtStart();
    Host host;
    GatedKeyring keyring;
    LogCapture log;
    SavedAccount account(host, prefs, keyring.Calls());  // must not wait for the keyring
    host.username = "anna";
    host.password = "fresh pass";
    account.Save();
    EXPECT_FALSE(host.saveOffered);
    EXPECT_NE(log.text.Find("Save waits for the keyring"), wxNOT_FOUND) << log.text;

    keyring.Open();
    RunUntilKeyringDone(account);

    EXPECT_EQ(keyring.CallCount(), 2);  // the start's protection, then the Save's
    EXPECT_NE(log.text.Find("The password typed into the preferences file is now protected."), wxNOT_FOUND);
    EXPECT_NE(log.text.Find("The new password was saved."), wxNOT_FOUND) << log.text;
    EXPECT_EQ(SavedPassword(), "fresh pass");
    // Both passwords were in clear text at some point, one in the file and one in the field, so
    // the file is searched for each.
    const std::string file = ReadFileBytes(PreferencesFilePath());
    EXPECT_EQ(file.find("typed pass"), std::string::npos) << file;
    EXPECT_EQ(file.find("fresh pass"), std::string::npos) << file;
}

TEST_F(AccountTest, TheStartSaysWhyATypedPasswordStaysUnprotectedAndLeavesTheFile)
{
    const std::string typed = "<Preferences><Username>anna</Username><Password>typed pass</Password></Preferences>\n";
    WriteFileBytes(PreferencesFilePath(), typed);
    UserPreferences prefs = ReadAtStart();
    Host host;
    GatedKeyring keyring;
    keyring.Answer(ProtectResult::NeedsPrompt, UnprotectResult::Unprotected);
    keyring.Open();
    LogCapture log;
    SavedAccount account(host, prefs, keyring.Calls());
    RunUntilKeyringDone(account);

    EXPECT_NE(log.text.Find("stays unprotected until Save is pressed: the keyring is locked."), wxNOT_FOUND) << log.text;
    // Compared byte for byte, so even a rewrite with the same values but another layout would
    // fail.
    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()), typed);
    EXPECT_EQ(prefs.password, "typed pass");  // still posted with the next order
    EXPECT_EQ(host.events, std::vector<std::string>{});  // no box: nobody pressed Save
}

struct ReadCase
{
    const char* name;
    UnprotectResult answer;
    const char* field;  // what the password field then holds
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadAtStartCase : public AccountTest, public ::testing::WithParamInterface<ReadCase>
{
};

// First the gate is shut and the wait runs out, then it opens and the real answer replaces the
// "too slow" problem. For "locked" the field stays empty and the problem becomes that answer's
// message; for "read" the problem is empty.
TEST_P(ReadAtStartCase, TheStoredPasswordComesWithoutWaitingOrSaysWhyNot)
{
    const ReadCase& c = GetParam();
    SaveProtected("anna", "s3cret pass");
    UserPreferences prefs = ReadAtStart();
    // as after a start in which the key was not at hand
    prefs.password.clear();
    // The stored element in prefs.storedPassword is kept, as the check at the end compares the
    // file with it.
    prefs.storedPasswordClear.clear();
    prefs.storedPasswordKnown = false;
    Host host;
    GatedKeyring keyring;
    keyring.Answer(ProtectResult::Protected, c.answer);
    SavedAccount account(host, prefs, keyring.Calls());  // must not wait for the keyring
    // The gate is still shut, so this can only time out, however fast the machine is.
    account.AwaitSavedPassword(std::chrono::milliseconds(1));  // an upload that cannot wait longer
    EXPECT_EQ(account.PasswordProblem(), Host::English("KeyringTooSlow"));

    keyring.Open();
    RunUntilKeyringDone(account);
    EXPECT_EQ(host.password, c.field);
    // what a refused order is then told
    EXPECT_EQ(account.PasswordProblem(),
              c.answer == UnprotectResult::Unprotected ? wxString() : UnreadablePasswordMessage(c.answer));
    EXPECT_EQ(PasswordElement(), prefs.storedPassword);  // the file is not touched
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReadAtStartCase,
    ::testing::Values(ReadCase{"read", UnprotectResult::Unprotected, "s3cret pass"},
                      ReadCase{"locked", UnprotectResult::KeyringLocked, ""},
                      ReadCase{"no_keyring", UnprotectResult::KeyUnavailable, ""},
                      ReadCase{"other_key", UnprotectResult::KeyDiffers, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

class ExitWithSavePending : public AccountTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ExitWithSavePending, WaitsForTheKeyringThenKeepsTheUserNameAndSaysTheNewPasswordIsLost)
{
    const bool keyringAnswers = GetParam();
    SaveProtected("anna", "old pass");
    UserPreferences prefs = ReadAtStart();
    Host host;
    GatedKeyring keyring;
    SavedAccount account(host, prefs, keyring.Calls());
    host.username = "anna b";
    host.password = "new pass";
    account.Save();
    if (keyringAnswers) keyring.Open();

    // No event loop runs here, so this call has to take the answer itself. With the gate shut, 0
    // seconds gives up at once; with it open, 60 is only an upper limit.
    account.FinishBeforeExit(std::chrono::seconds(keyringAnswers ? 60 : 0));

    EXPECT_EQ(ReadAtStart().username, "anna b");
    EXPECT_EQ(SavedPassword(), keyringAnswers ? "new pass" : "old pass");
    // The waiting notice is shown and withdrawn in both runs; the box about the lost password
    // comes after that, and only when no answer came.
    std::vector<std::string> expected{"waiting", "done waiting"};
    if (!keyringAnswers) expected.push_back("box " + Host::English("NewPasswordNotStored").utf8_string());
    EXPECT_EQ(host.events, expected);
}

INSTANTIATE_TEST_SUITE_P(KeyringAnswersInTime, ExitWithSavePending, ::testing::Bool());

TEST_F(AccountTest, AnExitWithNoNewPasswordOnItsWayWaitsForNothing)
{
    WriteFileBytes(PreferencesFilePath(),
                   "<Preferences><Username>anna</Username><Password>typed pass</Password></Preferences>\n");
    UserPreferences prefs = ReadAtStart();
    Host host;
    // Destroyed after the account, which therefore has to end while its call is still blocked;
    // this object's destructor then releases the call.
    GatedKeyring keyring;  // still working on the start's protection, and never answering
    SavedAccount account(host, prefs, keyring.Calls());
    account.FinishBeforeExit(std::chrono::seconds(60));
    // A wait would have put "waiting" into the list.
    EXPECT_EQ(host.events, std::vector<std::string>{});
}

// Run with no session bus (the key file), and with the desktop's keyring in a
// private session, where KORVEL_KEY_SOURCE says so.
TEST_F(AccountTest, TheDesktopKeyringProtectsATypedPasswordAtStartAndANewOneOnSave)
{
    WriteFileBytes(PreferencesFilePath(),
                   "<Preferences><Username>anna</Username><Password>typed pass</Password></Preferences>\n");
    UserPreferences prefs = ReadAtStart();
    Host host;
    LogCapture log;
    {
        // Without KeyringCalls the account uses its default ones. The block ends the account
        // before the file gets its last checks.
        SavedAccount account(host, prefs);
        RunUntilKeyringDone(account);
        EXPECT_NE(log.text.Find("is now protected"), wxNOT_FOUND) << log.text;
        EXPECT_EQ(SavedPassword(), "typed pass");

        host.username = "anna";
        host.password = "s3cret pass";
        account.Save();
        RunUntilKeyringDone(account);
    }
    EXPECT_NE(log.text.Find("The new password was saved."), wxNOT_FOUND) << log.text;
    EXPECT_EQ(SavedPassword(), "s3cret pass");
    const std::string file = ReadFileBytes(PreferencesFilePath());
    // Either password in clear text would stand right before the closing tag, as in "typed
    // pass</Password>", so this one search covers both.
    EXPECT_EQ(file.find("pass<"), std::string::npos) << file;
    // An unset variable gives a null pointer, which std::string must not be built from; the empty
    // text used instead counts as the key file case.
    const bool keyFile = std::string(getenv("KORVEL_KEY_SOURCE") ?: "") != "secret-service";
    wxString key = PreferencesFilePath();
    // Turns a path ending in "/preferences/preferences" into one ending in "/key" beside that
    // folder.
    key.Replace("/preferences/preferences", "/key");
    EXPECT_EQ(wxFileName::FileExists(key), keyFile) << key;
}
