// Saves a user name and password into the preferences file the way the window's
// Save does, in whatever keyring session it is started: the keyring test's setup.
#include "storage/preferences_file.h"
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    wxInitializer init;
    if (argc != 3 || !init.IsOk())
        return 2;
    wxAppConsole::GetInstance()->SetAppName("Korvel scanner");  // names the user data folder
    UserPreferences prefs;
    ReadPreferences(prefs);
    prefs.username = wxString::FromUTF8(argv[1]);
    prefs.password = wxString::FromUTF8(argv[2]);
    return WritePreferences(prefs) ? 0 : 1;
}
