#pragma once
// Where the program's files live: the configuration folder, the shop's config.xml
// and the user's data folder. Asks wx's standard paths; the application name names the user's folder.
#include <wx/string.h>

/// The installed configuration folder, always ending with the path separator:
/// config/ beside the executable when it exists, else the data folder's config/.
wxString GetConfigFolder();

/// The shop's config.xml: in the configuration folder beside the executable
/// when that exists; installed on Linux, <prefix>/etc/korvel-scanner/config.xml
/// (/etc/korvel-scanner/config.xml for the prefix /usr).
wxString GetConfigFilePath();

/// The per-user folder that holds preferences/ and history/ (no trailing separator).
wxString GetUserDataFolder();

/// Creates folder and its missing parents, readable only by the user, and
/// narrows the user data folder and those below it on the way to 0700.
/// Logs nothing: on failure why (when given) says which folder and why.
bool EnsurePrivateFolder(const wxString& folder, wxString* why = nullptr);
