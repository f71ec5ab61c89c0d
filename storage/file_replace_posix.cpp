// Atomic replacement on POSIX: mkstemp-style temporary, fsync, rename, fsync of the folder.
#include "storage/file_replace.h"
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// A fresh file of our own: O_EXCL never reuses a name, O_NOFOLLOW never writes through a link.
int CreateUnique(const std::string& path, int permissions, std::string& temp)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".tmp-";
        for (int i = 0; i < 8; ++i)
            temp += digits[random() % (sizeof digits - 1)];
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/// True for a name CreateUnique gives for base: base.tmp- and 8 of its digits.
bool IsOurTemporary(const std::string& name, const std::string& base)
{
    const std::string prefix = base + ".tmp-";
    if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::islower(static_cast<unsigned char>(name[i])) && !std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

/// Removes what a write of path cut short by a kill or a power loss left:
/// one program per user writes a file at a time, so none is still in use.
void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
        if (IsOurTemporary(entry->d_name, base))
            unlinkat(dirfd(dir), entry->d_name, 0);
    closedir(dir);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

ReplaceStep ReplaceFileContents(const std::string& bytes, const NativePath& path, int permissions, int& error)
{
    error = 0;
    RemoveStaleTemporaries(path);
    std::string temp;
    const int fd = CreateUnique(path, permissions, temp);
    if (fd < 0) {
        error = errno;
        return ReplaceStep::Create;
    }
    // the umask must not widen nor narrow what the caller asked for
    errno = EIO;
    bool ok = fchmod(fd, permissions) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    if (!ok)
        error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return ReplaceStep::Write;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temp.c_str());
        return ReplaceStep::Rename;
    }
    // the rename itself lives in the folder: without this a power loss may undo it
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return ReplaceStep::Done;
}

int OpenRegularForReading(const NativePath& path, int& error)
{
    // O_NONBLOCK: opening a FIFO without a writer would wait for one
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = 0;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
