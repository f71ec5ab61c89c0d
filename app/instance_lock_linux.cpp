// A lock the kernel drops with its process, however it ends: a pid file
// outlives a crash, and once its pid is reused every start would be refused.
#include "app/instance_lock.h"
#include "storage/data_folders.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
/// The user data folder, whatever else the environment holds: a start without
/// XDG_RUNTIME_DIR (ssh, su, a cron job) must find the same lock as the desktop's.
wxString LockFolder()
{
    const wxString data = GetUserDataFolder();
    EnsurePrivateFolder(data);
    return data;
}
}

InstanceLock AcquireInstanceLock(const wxString& name)
{
    wxString fileName = name.Lower();
    fileName.Replace(" ", "-");
    const wxString path = LockFolder() + "/" + fileName + ".lock";
    // close-on-exec: a browser started from here must not keep the lock alive
    const int fd = open(path.fn_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        wxLogWarning(_("Could not create the lock file '%s' (%s); a second copy of the program would not be "
                       "noticed."),
                     path, strerror(errno));
        return InstanceLock::Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return InstanceLock::HeldByAnother;
        wxLogWarning(_("Could not lock '%s' (%s); a second copy of the program would not be noticed."), path,
                     strerror(error));
        return InstanceLock::Unavailable;
    }
    // the pid is for a person looking; the lock itself is the flock, held by
    // this descriptor, which stays open until the process ends
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = write(fd, pid.data(), pid.size());
    }
    return InstanceLock::Acquired;
}
