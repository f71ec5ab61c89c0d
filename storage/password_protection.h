#pragma once
// The password as the preferences file holds it: protected for the user, read
// back, and what is said when it cannot be. Asks user_data_protection.h for the keyring.
#include "storage/user_data_protection.h"
#include "storage/user_preferences.h"
#include <wx/string.h>

/// Protects a password for the current user; the result is text for the
/// preferences file. Empty in, empty out. Returns an empty string and logs
/// when protection is impossible: the clear password is never written instead.
wxString ProtectPassword(const wxString& password);

/// The protected bytes inside a Password element's text; false when the text
/// is not in our protected form (a value typed by hand, or empty).
bool DecodeProtectedPassword(const wxString& text, std::string& blob);

/// The Password element's text for blob.
wxString EncodePasswordBlob(const std::string& blob);

/// Fills prefs' password from the element's text as it was read. keyring:
/// whether the desktop keyring may be asked now (never with a prompt); when not,
/// an unreadable value is left for a later ReadStoredPassword.
void TakeStoredPassword(UserPreferences& prefs, const wxString& text, bool keyring);

/// The message for a protected value that could not be read here.
wxString UnreadablePasswordMessage(UnprotectResult why);

/// The message for a new password that could not be protected.
wxString UnprotectedPasswordMessage(ProtectResult why, const std::string& detail);

/// Whether the saved password was typed into the file by hand (not protected yet).
bool PasswordTypedByHand(const UserPreferences& prefs);

/// The Password element to write for prefs: the stored value untouched unless
/// the password is new. False (after logging) when a new password could not be
/// protected; the clear password is never written instead.
bool PasswordElementFor(const UserPreferences& prefs, wxString& element);
