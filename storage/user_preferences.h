#pragma once
#include <wx/string.h>

/// The user's choices, as kept in the preferences file.
struct UserPreferences
{
    wxString username;
    wxString password;   // clear in memory only; protected on disk
    wxString language;
    wxString port;
    wxString lastOrder;  // full path of the history file written last
};
