#include "storage/data_folders.h"
#include "localisation/optional_texts.h"
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/stdpaths.h>
#include <wx/intl.h>
#include <wx/log.h>
#ifndef __WXMSW__
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

wxString GetConfigFolder()
{
    // Beside the executable first, so a build tree or an unpacked archive runs as it is.
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.AppendDir("config");
    if (beside.DirExists())
        return beside.GetPathWithSep();

#ifdef __WXMSW__
    wxFileName installed = wxFileName::DirName(wxStandardPaths::Get().GetDataDir());
#else
    // <prefix>/share/korvel-scanner, named after the package as Debian has it;
    // versions up to 1.0 used the application's name, which a copy installed
    // by hand under a prefix may still hold
    wxFileName installed = wxFileName::DirName(wxStandardPaths::Get().GetInstallPrefix());
    installed.AppendDir("share");
    installed.AppendDir("korvel-scanner");
    if (!installed.DirExists() && wxFileName::DirExists(wxStandardPaths::Get().GetDataDir()))
        installed = wxFileName::DirName(wxStandardPaths::Get().GetDataDir());
#endif
    installed.AppendDir("config");
    return installed.GetPathWithSep();
}

wxString GetConfigFilePath()
{
#ifndef __WXMSW__
    // Installed, the shop's file is the administrator's, under /etc (a conffile
    // of the package); the rest of the configuration folder is the program's data.
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.AppendDir("config");
    if (!beside.DirExists()) {
        wxFileName prefix = wxFileName::DirName(beside.GetPath());
        prefix.RemoveLastDir();  // config
        prefix.RemoveLastDir();  // bin
        const wxString root = prefix.GetPath();
        const wxString etc = root == "/usr" ? wxString("/etc") : root + "/etc";
        return etc + "/korvel-scanner/config.xml";
    }
#endif
    return GetConfigFolder() + "config.xml";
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

#ifndef __WXMSW__
namespace {
/// Another user may read nothing of ours, even in a folder made by hand or by an older version.
/// Never through a link: it may lead to a shared folder that is not ours to narrow.
void NarrowToOwner(const wxString& folder)
{
    const int fd = open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077))
        fchmod(fd, st.st_mode & 0700);
    close(fd);
}
}  // namespace

bool EnsurePrivateFolder(const wxString& folder, wxString* why)
{
    const wxString own = wxFileName::DirName(GetUserDataFolder()).GetPath();
    wxFileName name = wxFileName::DirName(folder);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    // every missing step is made 0700: a fresh account may lack ~/.local/share too
    wxString path;
    const wxArrayString dirs = name.GetDirs();
    for (size_t i = 0; i < dirs.size(); ++i) {
        path += "/" + dirs[i];
        if (mkdir(path.fn_str(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            if (why)
                *why = FillIn(ShownText("FolderNotCreated"), {{"folder", path}, {"error", wxSysErrorMsgStr(error)}});
            return false;
        }
        if (path == own || path.StartsWith(own + "/"))
            NarrowToOwner(path);
    }
    if (!wxDirExists(path)) {
        if (why)
            *why = FillIn(ShownText("NotAFolder"), {{"folder", path}});
        return false;
    }
    return true;
}
#else
bool EnsurePrivateFolder(const wxString& folder, wxString* why)
{
    if (wxFileName::DirExists(folder))
        return true;
    wxLogNull quiet;  // the caller tells the user in its own terms
    if (wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return true;
    const wxString error = wxSysErrorMsgStr();
    if (why)
        *why = FillIn(ShownText("FolderNotCreated"), {{"folder", folder}, {"error", error}});
    return false;
}
#endif
