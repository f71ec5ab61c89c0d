// The main window's side of the support information: what only the running
// program knows goes to the builder, the window shows the text.
#include "localisation/optional_texts.h"
#include "scanner/scanner_library.h"
#include "storage/data_folders.h"
#include "storage/installer_settings.h"
#include "storage/password_protection.h"
#include "storage/preferences_file.h"
#include "support/support_info.h"
#include "ui/lumitra_frm.h"
#include "ui/support_info_frm.h"
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/textctrl.h>

void CLumitraFrm::OnSupportLink(wxHyperlinkEvent&)
{
    OpenSupportInformation();
}

// Collects the facts in a local SupportFacts, which SupportText turns into text for a new window;
// later changes to the settings or the keyring do not reach a text already built.
void CLumitraFrm::OpenSupportInformation()
{
    if (supportWindow) supportWindow->Destroy();  // a new one: the facts of now
    SupportFacts facts;
    facts.service = settings.service;
    ApplyInstallerSettings(facts.installer);
    facts.configPath = GetConfigFilePath();
    facts.preferencesPath = PreferencesFilePath();
    facts.dataFolder = GetUserDataFolder();
    const UserPreferences& prefs = settings.preferences;
    facts.language = prefs.language;
    facts.port = prefs.port;
    facts.lastArrivedPort = lastArrivedPort;
    // The port fact is the saved preference, this one the field's content: with COM3 saved and
    // COM5 typed, both are passed on. Before BuildContents has run there is no field to read.
    if (pComPortText) facts.portShown = pComPortText->GetValue();
    facts.usernameSet = !prefs.username.empty();
    // The order of these tests matters: a known problem outranks the rest, and a keyring still
    // working is tested before the empty fields, since a password not yet read could otherwise
    // count as NoPassword.
    if (!account->PasswordProblem().empty()) {
        facts.keyring = KeyringState::Unreadable;
        facts.keyringProblem = account->PasswordProblem();
    } else if (PasswordTypedByHand(prefs)) {
        facts.keyring = KeyringState::TypedInFile;
    } else if (account->KeyringWorking()) {
        facts.keyring = KeyringState::StillReading;
    } else {
        facts.keyring = prefs.password.empty() && prefs.storedPassword.empty() ? KeyringState::NoPassword
                                                                               : KeyringState::Read;
    }
    facts.scannerLibraryLoaded = scannerLibrary && scannerLibrary->IsLoaded();
    // The reason is asked for only when a library object exists but is not loaded.
    if (scannerLibrary && !facts.scannerLibraryLoaded) facts.scannerLibraryWhy = scannerLibrary->WhyNotLoaded();
    GatherHistoryAndLog(facts);
    wxLogMessage("Showing the support information.");

    supportWindow = new CSupportInfoFrm(this, SupportText(facts), [this](const char* key) { return CatalogueText(key); });
    supportWindow->Show();
    supportWindow->Raise();
}
