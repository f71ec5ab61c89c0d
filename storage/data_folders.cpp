#include "storage/data_folders.h"
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/stdpaths.h>

wxString GetConfigFolder()
{
    // Beside the executable first, so a build tree or an unpacked archive runs as it is.
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.AppendDir("config");
    if (beside.DirExists())
        return beside.GetPathWithSep();

    wxFileName installed = wxFileName::DirName(wxStandardPaths::Get().GetDataDir());
    installed.AppendDir("config");
    return installed.GetPathWithSep();
}

wxString GetUserDataFolder()
{
#ifdef __WXMSW__
    return wxStandardPaths::Get().GetUserDataDir();
#else
    // wx keeps its dot-folder layout for data even in XDG mode; desktops expect XDG.
    wxString base;
    if (!wxGetEnv("XDG_DATA_HOME", &base) || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.local/share";
    // wxTheApp would cast a console application (tests, tools) to wxApp
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return wxFileName(base, app ? app->GetAppName() : wxString("Korvel scanner")).GetFullPath();
#endif
}

bool EnsurePrivateFolder(const wxString& folder)
{
    if (wxFileName::DirExists(folder))
        return true;
    // A fresh account may lack ~/.local/share too; what we create is the user's alone.
    return wxFileName::Mkdir(folder, wxS_IRUSR | wxS_IWUSR | wxS_IXUSR, wxPATH_MKDIR_FULL);
}
