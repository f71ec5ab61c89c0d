// One copy per user and display, however the environment names the folders:
// an abstract socket named by the user id and the display. The kernel drops it
// with its process, however it ends, and it needs no folder that can be written.
#include "app/instance_lock.h"
#include "storage/data_folders.h"
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {
/// The display this copy shows on; ":0", ":0.0" and "unix:0" are one X server.
std::string DisplaySession()
{
    if (wxGetDisplayInfo().type == wxDisplayWayland) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        return std::string("wayland/") + (name && *name ? name : "wayland-0");
    }
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "";
    if (name.rfind("unix:", 0) == 0)
        name.erase(0, 4);
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        const size_t screen = name.find('.', colon);
        if (screen != std::string::npos)
            name.erase(screen);
    }
    return "x11/" + name;
}

sockaddr_un AbstractAddress(const std::string& name, socklen_t& length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the name lives in the kernel, not in a folder
    const size_t n = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), n);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

/// Whose process holds the name: any user may bind any abstract name first.
bool HeldByThisUser(const sockaddr_un& address, socklen_t length, pid_t& holder)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ours = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
            holder = peer.pid;
            ours = peer.uid == getuid();
        }
    } else {
        ours = errno == ECONNREFUSED;  // bound but not listening yet: a copy starting this instant
    }
    close(fd);
    return ours;
}

/// The lock file in the user data folder, which earlier versions hold.
InstanceLock FolderLock(const wxString& name, bool quiet)
{
    wxString fileName = name.Lower();
    fileName.Replace(" ", "-");
    const wxString folder = GetUserDataFolder();
    const wxString path = folder + "/" + fileName + ".lock";
    EnsurePrivateFolder(folder);
    // close-on-exec: a browser started from here must not keep the lock alive
    const int fd = open(path.fn_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (!quiet)
            wxLogWarning(_("Could not create the lock file '%s' (%s); a second copy of the program would not be "
                           "noticed."),
                         path, strerror(errno));
        return InstanceLock::Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            return InstanceLock::HeldByAnother;
        if (!quiet)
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
}

InstanceLock AcquireInstanceLock(const wxString& name)
{
    wxString key = name.Lower();
    key.Replace(" ", "-");
    const std::string lockName =
        std::string(key.utf8_str()) + "/" + std::to_string(getuid()) + "/" + DisplaySession();
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(lockName, length);
    // never closed: the lock lasts as long as the process
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 1) == 0) {
        // a copy of an earlier version holds only the folder's lock
        return FolderLock(name, true) == InstanceLock::HeldByAnother ? InstanceLock::HeldByAnother
                                                                       : InstanceLock::Acquired;
    }
    const int error = errno;
    if (fd >= 0)
        close(fd);
    pid_t holder = 0;
    if (error == EADDRINUSE && HeldByThisUser(address, length, holder))
        return InstanceLock::HeldByAnother;
    if (error == EADDRINUSE)
        wxLogWarning(_("The lock '%s' is held by a process of another user (pid %d); the lock file in the user data "
                       "folder is used instead."),
                     wxString::FromUTF8(lockName.c_str()), static_cast<int>(holder));
    else
        wxLogWarning(_("Could not set up the lock '%s' (%s); the lock file in the user data folder is used instead."),
                     wxString::FromUTF8(lockName.c_str()), strerror(error));
    return FolderLock(name, false);
}
