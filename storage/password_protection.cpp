/*
 * Carries the password between UserPreferences and the preferences file, as protected bytes in
 * base64. TakeStoredPassword handles loading: it keeps the text as read, the clear password it
 * gave and whether that could be read. PasswordElementFor handles saving and compares prefs with
 * those three fields to choose between writing the old text back and protecting a new password.
 * Code that changes the password must therefore leave the stored fields alone.
 */
#include "storage/password_protection.h"
#include "localisation/optional_texts.h"
#include <wx/base64.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {
std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
}  // namespace

bool DecodeProtectedPassword(const wxString& text, std::string& blob)
{
    if (text.empty())
        return false;
    size_t errorPos = 0;
    // Strict decoding gives an empty buffer at the first character outside base64, so "secret!"
    // counts as typed by hand. "abcd" does decode, to 3 bytes, and is left to LooksProtected.
    const wxMemoryBuffer bytes = wxBase64Decode(text, wxBase64DecodeMode_Strict, &errorPos);
    blob.assign(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
    return !bytes.IsEmpty() && LooksProtected(blob);
}

wxString EncodePasswordBlob(const std::string& blob)
{
    return wxBase64Encode(blob.data(), blob.size());
}

wxString ProtectPassword(const wxString& password)
{
    if (password.empty())
        return wxString();
    std::string blob, detail;
    const ProtectResult result = ProtectForUser(Utf8(password), blob, KeyringPrompt::Allowed, &detail);
    if (result != ProtectResult::Protected) {
        wxLogError("%s", UnprotectedPasswordMessage(result, detail));
        return wxString();
    }
    return EncodePasswordBlob(blob);
}

void TakeStoredPassword(UserPreferences& prefs, const wxString& text, bool keyring)
{
    prefs.storedPassword = text;
    std::string blob, clear;
    if (!DecodeProtectedPassword(text, blob)) {
        // a password typed into the file by hand is taken as it stands
        prefs.password = prefs.storedPasswordClear = text;
        // An empty element also ends here, as a known empty password.
        prefs.storedPasswordKnown = true;
        return;
    }
    const UnprotectResult result = UnprotectForUserExplained(blob, clear, keyring);
    // False together with an empty password is the state in which PasswordElementFor writes the
    // stored text back unchanged.
    prefs.storedPasswordKnown = result == UnprotectResult::Unprotected;
    prefs.password = prefs.storedPasswordKnown ? wxString::FromUTF8(clear.data(), clear.size()) : wxString();
    prefs.storedPasswordClear = prefs.password;
    // Without the keyring the failure may be only for now, so nothing is said yet.
    if (!prefs.storedPasswordKnown && keyring)
        wxLogWarning("%s", UnreadablePasswordMessage(result));
}

wxString UnreadablePasswordMessage(UnprotectResult why)
{
    switch (why) {
    case UnprotectResult::KeyringLocked: return ShownText("PasswordKeyringLocked");
    case UnprotectResult::KeyUnavailable: return ShownText("PasswordNoKeyring");
    default: return ShownText("PasswordOtherKey");
    }
}

wxString UnprotectedPasswordMessage(ProtectResult why, const std::string& detail)
{
    // The leading space belongs to the detail, so an empty one leaves neither a gap nor empty
    // brackets in the message.
    const wxString said = detail.empty() ? wxString() : " (" + wxString::FromUTF8(detail.c_str()) + ")";
    const char* key = why == ProtectResult::NoKeyFile   ? "PasswordNoKeyFile"
                      : why == ProtectResult::Cancelled ? "PasswordPromptCancelled"
                                                        : "PasswordNotProtected";
    return FillIn(ShownText(key), {{"detail", said}});
}

bool PasswordTypedByHand(const UserPreferences& prefs)
{
    std::string blob;
    return prefs.storedPasswordKnown && !prefs.password.empty() && !DecodeProtectedPassword(prefs.storedPassword, blob);
}

bool PasswordElementFor(const UserPreferences& prefs, wxString& element)
{
    if (!prefs.storedPasswordKnown && prefs.password.empty()) {
        // unreadable here, perhaps only for now: never lose it
        element = prefs.storedPassword;
        return true;
    }
    // Comparing with the clear text from loading spares an unchanged password a new encryption and
    // a keyring prompt.
    if (prefs.storedPasswordKnown && prefs.password == prefs.storedPasswordClear) {
        std::string blob;
        element = prefs.storedPassword;
        if (prefs.password.empty() || DecodeProtectedPassword(prefs.storedPassword, blob))
            return true;
        // typed into the file by hand: protected now only with a key at hand, as
        // this writer runs inside scans and must never wait on the keyring
        if (ProtectWithKeyAtHand(Utf8(prefs.password), blob))
            element = EncodePasswordBlob(blob);
        return true;
    }
    // a new password: the only kind of write that may ask the keyring
    element = ProtectPassword(prefs.password);
    // An empty element means failure only when there was a password to protect; clearing the
    // password gives one rightly.
    return !element.empty() || prefs.password.empty();
}
