// One copy per user and display, however the environment names the folders:
// an abstract socket named by the user id and the display. The kernel drops it
// with its process, however it ends, and it needs no folder that can be written.
// Any local user can bind that name first, so only a holder proven to be our
// own copy refuses a start; otherwise a lock file in a folder only this user
// can write stands in.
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
#include <chrono>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// how long a starting copy waits for the running one to answer
const std::chrono::milliseconds kKnockBound(2000);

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

const char kGreeting[] = "korvel-scanner\n";

/// The running copy answers every knock with the greeting and hangs up, so a
/// starting copy never waits on a full backlog. The thread lives as long as
/// the process, as the lock does.
void AnswerKnocks(int listener)
{
    std::thread([listener] {
        for (;;) {
            const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                return;
            }
            [[maybe_unused]] const ssize_t sent = send(peer, kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL);
            close(peer);
        }
    }).detach();
}

enum class Holder { OurCopy, Stranger, Silent };

/// Who holds the name. Any user may bind any abstract name, with or without
/// listening: only a peer of this user that greets as the program does is a
/// copy of it. Never blocks longer than the bound.
Holder WhoHolds(const sockaddr_un& address, socklen_t length, ucred& peer)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Holder::Silent;
    Holder holder = Holder::Silent;
    // a full backlog gives EAGAIN at once, a bound but deaf name ECONNREFUSED
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        socklen_t size = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
            holder = Holder::Stranger;
        } else {
            std::string said;
            const auto end = std::chrono::steady_clock::now() + kKnockBound;
            while (said.size() < sizeof kGreeting - 1) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                pollfd wait{fd, POLLIN, 0};
                if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                    break;
                char buffer[sizeof kGreeting];
                const ssize_t n = recv(fd, buffer, sizeof buffer - 1 - said.size(), 0);
                if (n <= 0)
                    break;
                said.append(buffer, static_cast<size_t>(n));
            }
            if (said == kGreeting)
                holder = Holder::OurCopy;
        }
    }
    close(fd);
    return holder;
}

/// An flock on path, held by a descriptor that stays open until the process ends.
InstanceLock LockFile(const wxString& path, bool quiet)
{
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

/// The lock file in the user data folder, which earlier versions hold; key is
/// the lock's name in lower case with dashes for blanks.
InstanceLock FolderLock(const wxString& key, bool quiet)
{
    const wxString folder = GetUserDataFolder();
    EnsurePrivateFolder(folder);
    return LockFile(folder + "/" + key + ".lock", quiet);
}

/// The home folder the user database names: HOME may differ between copies.
std::string AccountHome()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

/// A folder only this user can write to, found without the environment, so
/// that copies started with other folders meet there: the user's runtime
/// folder, else one of our own in /tmp, else one in the cache folder of the
/// home the user database names (when another user took the /tmp name
/// first). Empty when none is safe.
std::string PrivateRuntimeFolder()
{
    const auto ours = [](const std::string& path) {
        struct stat st{};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
               (st.st_mode & 077) == 0;
    };
    const std::string runtime = "/run/user/" + std::to_string(getuid());
    if (ours(runtime))
        return runtime;
    // sticky /tmp: a folder made by us stays ours; one made by another user is refused
    const std::string own = "/tmp/korvel-scanner-" + std::to_string(getuid());
    if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && ours(own))
        return own;
    const std::string home = AccountHome();
    if (home.empty() || home == "/") return std::string();
    const std::string cache = home + "/.cache";
    const std::string inHome = cache + "/korvel-scanner";
    mkdir(cache.c_str(), 0700);
    mkdir(inHome.c_str(), 0700);
    return ours(inHome) ? inHome : std::string();
}

/// The lock file for this display in the private runtime folder.
InstanceLock RuntimeLock(const std::string& session, bool quiet)
{
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty()) {
        if (!quiet)
            wxLogWarning(_("Found no folder of this user's own for the lock (/run/user/%d, /tmp/korvel-scanner-%d or "
                           "~/.cache/korvel-scanner belongs to another user); the lock file in the user data folder "
                           "is used instead."),
                         static_cast<int>(getuid()), static_cast<int>(getuid()));
        return InstanceLock::Unavailable;
    }
    std::string file = session;
    std::replace(file.begin(), file.end(), '/', '-');
    return LockFile(wxString::FromUTF8((folder + "/korvel-scanner-" + file + ".lock").c_str()), quiet);
}

}

InstanceLock AcquireInstanceLock(const wxString& name)
{
    wxString key = name.Lower();
    key.Replace(" ", "-");
    const std::string session = DisplaySession();
    const std::string lockName = std::string(key.utf8_str()) + "/" + std::to_string(getuid()) + "/" + session;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(lockName, length);
    // never closed: the lock lasts as long as the process
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        listen(fd, SOMAXCONN) == 0) {
        // a copy that found the name squatted holds the runtime lock; one of an
        // earlier version only the folder's
        if (RuntimeLock(session, true) == InstanceLock::HeldByAnother ||
            FolderLock(key, true) == InstanceLock::HeldByAnother)
            return InstanceLock::HeldByAnother;
        AnswerKnocks(fd);
        return InstanceLock::Acquired;
    }
    const int error = errno;
    if (fd >= 0)
        close(fd);
    const wxString shownName = wxString::FromUTF8(lockName.c_str());
    if (error == EADDRINUSE) {
        ucred peer{};
        switch (WhoHolds(address, length, peer)) {
        case Holder::OurCopy:
            return InstanceLock::HeldByAnother;
        case Holder::Stranger:
            wxLogWarning(_("The lock '%s' is held by a process of another user (pid %d, user id %d); a lock in a "
                           "folder of this user's own is used instead."),
                         shownName, static_cast<int>(peer.pid), static_cast<int>(peer.uid));
            break;
        case Holder::Silent:
            wxLogWarning(_("The lock '%s' is taken but does not answer as this program does; a lock in a folder of "
                           "this user's own is used instead."),
                         shownName);
            break;
        }
    } else {
        wxLogWarning(_("Could not set up the lock '%s' (%s); a lock in a folder of this user's own is used instead."),
                     shownName, strerror(error));
    }
    const InstanceLock runtime = RuntimeLock(session, false);
    if (runtime != InstanceLock::Unavailable) {
        // a copy of an earlier version holds only the folder's lock
        return runtime == InstanceLock::Acquired && FolderLock(key, true) == InstanceLock::HeldByAnother
                   ? InstanceLock::HeldByAnother
                   : runtime;
    }
    return FolderLock(key, false);
}
