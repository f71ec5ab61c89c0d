#pragma once
// The user's choices as the preferences file keeps them. Plain data; asks nothing
// of others.
#include <wx/string.h>

/// The user's choices, as kept in the preferences file.
struct UserPreferences
{
    wxString username;
    wxString password;   // clear in memory only; protected on disk
    wxString language;
    wxString port;
    wxString lastOrder;  // full path of the history file written last

    // The Password element as it stands in the file and the clear password it
    // holds, so a save that does not change the password writes it back
    // untouched and never needs the keyring. Not known while the keyring cannot
    // open it (locked, absent, another key): it is then kept as it is.
    wxString storedPassword;
    wxString storedPasswordClear;
    bool storedPasswordKnown = true;
};
