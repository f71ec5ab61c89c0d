#include "tools/scanner-simulator/udev_testbed.h"
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace scanner_sim {

namespace {

const char kVendor[] = "065a";
const char kProduct[] = "0001";
const char kRevision[] = "0900";

/// The layout umockdev's own testbed uses: devices under sys/devices, each
/// with a "subsystem" link, listed under sys/class (and sys/bus for USB).
struct Paths
{
    std::string name;     // ttyACM0
    std::string usbName;  // korvel-scanner-ttyACM0
    std::string sys;
    std::string usbDir;
    std::string ttyDir;
    std::string devpath;  // /devices/korvel-scanner-ttyACM0/ttyACM0, as udev names it
};

bool MakePaths(const std::string& testbed, const std::string& port, Paths& paths, std::string& error)
{
    std::string name = port.compare(0, 5, "/dev/") == 0 ? port.substr(5) : port;
    bool plain = !name.empty() && name.size() <= 32;
    for (char c : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    if (!plain) {
        error = "\"" + port + "\" is not a serial port name such as ttyACM0";
        return false;
    }
    paths.name = name;
    paths.usbName = "korvel-scanner-" + name;
    paths.sys = testbed + "/sys";
    paths.usbDir = paths.sys + "/devices/" + paths.usbName;
    paths.ttyDir = paths.usbDir + "/" + name;
    paths.devpath = "/devices/" + paths.usbName + "/" + name;
    return true;
}

bool Fail(const std::string& what, const std::string& path, std::string& error)
{
    error = what + " " + path + ": " + std::strerror(errno);
    return false;
}

bool MakeFolders(const std::string& path, std::string& error)
{
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return Fail("cannot create", part, error);
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& content, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << content) || !out.flush())
        return Fail("cannot write", path, error);
    return true;
}

bool Link(const std::string& target, const std::string& path, std::string& error)
{
    unlink(path.c_str());
    if (symlink(target.c_str(), path.c_str()) != 0)
        return Fail("cannot link", path, error);
    return true;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

/// MurmurHash2 as udev computes it for its in-kernel socket filters; a
/// listener's filter drops a message whose subsystem hash does not match.
uint32_t UdevHash(const std::string& text)
{
    const uint32_t m = 0x5bd1e995;
    uint32_t h = static_cast<uint32_t>(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    for (; left >= 4; left -= 4, p += 4) {
        uint32_t k;
        std::memcpy(&k, p, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = h * m ^ k;
    }
    switch (left) {
    case 3: h ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

/// libudev's monitor message: a fixed header, then NUL-separated properties.
struct MonitorHeader
{
    char prefix[8];
    uint32_t magic;
    uint32_t headerSize;
    uint32_t propertiesOffset;
    uint32_t propertiesLength;
    uint32_t subsystemHash;
    uint32_t devtypeHash;
    uint32_t tagBloomHigh;
    uint32_t tagBloomLow;
};

/// Sends the event to every program listening in the testbed; umockdev's
/// preload gives each udev monitor a socket named event<N> in its root.
void Announce(const std::string& testbed, const Paths& paths, const char* action)
{
    std::string properties;
    auto add = [&properties](const std::string& property) { properties += property + '\0'; };
    add(std::string("ACTION=") + action);
    add("DEVPATH=" + paths.devpath);
    add("SUBSYSTEM=tty");
    add("SEQNUM=" + std::to_string(static_cast<unsigned long>(time(nullptr)) * 1000 + getpid() % 1000));
    add("DEVNAME=/dev/" + paths.name);

    MonitorHeader header{};
    std::memcpy(header.prefix, "libudev", 8);
    header.magic = htonl(0xfeedcafe);
    header.headerSize = sizeof header;
    header.propertiesOffset = sizeof header;
    header.propertiesLength = static_cast<uint32_t>(properties.size());
    header.subsystemHash = htonl(UdevHash("tty"));

    glob_t sockets{};
    if (glob((testbed + "/event[0-9]*").c_str(), 0, nullptr, &sockets) == 0) {
        for (size_t i = 0; i < sockets.gl_pathc; ++i) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, sockets.gl_pathv[i], sizeof address.sun_path - 1);
            const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                continue;
            iovec parts[2] = {{&header, sizeof header}, {&properties[0], properties.size()}};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = 2;
            // a refused connection is a monitor whose program has ended
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                sendmsg(fd, &message, 0);
            close(fd);
        }
    }
    globfree(&sockets);
}

}

std::string TestbedFolder()
{
    const char* folder = std::getenv("UMOCKDEV_DIR");
    return folder ? folder : "";
}

bool PlugScanner(const std::string& testbed, const std::string& port, std::string& error)
{
    Paths p;
    if (!MakePaths(testbed, port, p, error))
        return false;
    struct stat existing;
    if (stat((p.ttyDir + "/uevent").c_str(), &existing) == 0) {
        error = p.name + " is already plugged in";
        return false;
    }
    const bool written =
        MakeFolders(p.ttyDir, error) && MakeFolders(p.sys + "/class/usb", error) &&
        MakeFolders(p.sys + "/class/tty", error) && MakeFolders(p.sys + "/bus/usb/devices", error) &&
        WriteFile(p.usbDir + "/idVendor", kVendor, error) && WriteFile(p.usbDir + "/idProduct", kProduct, error) &&
        WriteFile(p.usbDir + "/bcdDevice", kRevision, error) &&
        WriteFile(p.usbDir + "/uevent", "DEVTYPE=usb_device\n", error) &&
        Link("../../class/usb", p.usbDir + "/subsystem", error) &&
        Link("../../devices/" + p.usbName, p.sys + "/class/usb/" + p.usbName, error) &&
        Link("../../../devices/" + p.usbName, p.sys + "/bus/usb/devices/" + p.usbName, error) &&
        Link("../../../class/tty", p.ttyDir + "/subsystem", error) &&
        Link("../../devices/" + p.usbName + "/" + p.name, p.sys + "/class/tty/" + p.name, error) &&
        // written last: a device counts as present once its uevent file exists
        WriteFile(p.ttyDir + "/uevent", "DEVNAME=" + p.name + "\n", error);
    if (!written)
        return false;
    Announce(testbed, p, "add");
    return true;
}

bool UnplugScanner(const std::string& testbed, const std::string& port, std::string& error)
{
    Paths p;
    if (!MakePaths(testbed, port, p, error))
        return false;
    struct stat existing;
    if (stat((p.ttyDir + "/uevent").c_str(), &existing) != 0) {
        error = p.name + " is not plugged in";
        return false;
    }
    unlink((p.sys + "/class/tty/" + p.name).c_str());
    unlink((p.sys + "/class/usb/" + p.usbName).c_str());
    unlink((p.sys + "/bus/usb/devices/" + p.usbName).c_str());
    if (nftw(p.usbDir.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS) != 0)
        return Fail("cannot remove", p.usbDir, error);
    // as from the kernel: the device is gone from sysfs when its removal is announced
    Announce(testbed, p, "remove");
    return true;
}

}
