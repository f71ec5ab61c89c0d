#pragma once
// Reading and writing the user's preferences file; the password goes through
// password_protection.h, the file through the atomic save.
#include "storage/user_preferences.h"

/// <user data>/preferences/preferences
wxString PreferencesFilePath();

/// Fills prefs from the preferences file; silent when there is none.
/// keyring false: a password only the desktop keyring can open is left
/// unread (storedPasswordKnown false) for the caller to read in the background.
void ReadPreferences(UserPreferences& prefs, bool keyring = true);

/// Replaces the preferences file atomically, the password protected.
/// Returns false (after logging why) when the file could not be written;
/// the previous file then stays intact.
bool WritePreferences(const UserPreferences& prefs);
