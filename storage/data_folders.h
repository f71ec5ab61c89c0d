#pragma once
#include <wx/string.h>

/// The installed configuration folder, always ending with the path separator:
/// config/ beside the executable when it exists, else the data folder's config/.
wxString GetConfigFolder();

/// The per-user folder that holds preferences/ and history/ (no trailing separator).
wxString GetUserDataFolder();

/// Creates folder and its missing parents, readable only by the user.
/// Failures go to wx's error log; returns whether the folder exists afterwards.
bool EnsurePrivateFolder(const wxString& folder);
