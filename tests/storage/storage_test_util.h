#pragma once
// Running the program's storage code as the user nobody, for whom permissions
// hold as they do for a user (root's do not).
#include "tests/support/test_env.h"
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>

/// Hands the user data folder to the user nobody, so a test can run the
/// program's code as a normal user, for whom permissions hold (root's do not).
inline void GiveToNobody(const wxString& dataHome)
{
    chmod(wxFileName(dataHome).GetPath().fn_str(), 0711);  // the test's own root folder
    std::system(("chown -R 65534:65534 '" + dataHome.ToStdString() + "'").c_str());
}

/// Runs work in a child process as nobody; its result, and its log in log.
inline bool RunAsNobody(const std::function<bool()>& work, std::string* log = nullptr)
{
    const wxString logFile = MakeTempFolder("child-log") + "/log";
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        FILE* out = fopen(logFile.fn_str(), "w");
        if (!out || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        delete wxLog::SetActiveTarget(new wxLogStderr(out));
        const bool ok = work();
        wxLog::FlushActive();
        fclose(out);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (log)
        *log = ReadFileBytes(logFile);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
