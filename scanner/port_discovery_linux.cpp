// Finds the scanner's serial port: a tty whose USB device carries the
// scanner's vendor and revision. Through udev, or straight from sysfs when
// udev cannot be asked; never by opening a device node.
#include "scanner/port_discovery.h"
#include "scanner/port_filter.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
/// The node's trailing number orders the ports: /dev/ttyACM2 gives 2.
int NodeNumber(const std::string& node)
{
    size_t start = node.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(node[start - 1])))
        --start;
    if (start == node.size() || node.size() - start > 9)
        return 0;
    return std::atoi(node.c_str() + start);
}

/// Written the way Windows shows a USB device, so one filter serves both.
std::string HardwareId(const std::string& vendor, const std::string& product, const std::string& revision)
{
    return "USB\\VID_" + vendor + "&PID_" + product + "&REV_" + revision;
}

std::string Attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? value : "";
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using Enumerate = std::unique_ptr<udev_enumerate, UdevDeleter>;
using Device = std::unique_ptr<udev_device, UdevDeleter>;

/// The tty nodes below one USB device.
bool AddTtyNodes(udev* context, udev_device* usb, std::vector<ScannerPort>& ports)
{
    Enumerate children(udev_enumerate_new(context));
    if (!children || udev_enumerate_add_match_parent(children.get(), usb) < 0 ||
        udev_enumerate_add_match_subsystem(children.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(children.get()) < 0)
        return false;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children.get()))
    {
        Device tty(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        const char* node = tty ? udev_device_get_devnode(tty.get()) : nullptr;
        if (node)
            ports.push_back(ScannerPort{NodeNumber(node), node});
    }
    return true;
}

/// False when udev cannot be asked at all. Walks the USB devices first: the
/// few of them are far cheaper to check than every tty a system has.
bool FindWithUdev(std::vector<ScannerPort>& ports)
{
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context)
        return false;
    Enumerate usbDevices(udev_enumerate_new(context.get()));
    // only USB devices carry idVendor; their interfaces do not
    if (!usbDevices || udev_enumerate_add_match_subsystem(usbDevices.get(), "usb") < 0 ||
        udev_enumerate_add_match_sysattr(usbDevices.get(), "idVendor", nullptr) < 0 ||
        udev_enumerate_scan_devices(usbDevices.get()) < 0)
        return false;

    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(usbDevices.get()))
    {
        Device usb(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!usb || !IsScannerHardwareId(HardwareId(Attribute(usb.get(), "idVendor"),
                                                    Attribute(usb.get(), "idProduct"),
                                                    Attribute(usb.get(), "bcdDevice"))))
            continue;
        if (!AddTtyNodes(context.get(), usb.get(), ports))
            return false;
    }
    return true;
}

/// A short sysfs attribute, read without following it anywhere odd; empty when
/// missing. Values of interest are a few characters, so anything long is cut.
std::string ReadSysfsValue(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return "";
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    std::string value(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.pop_back();
    return value;
}

bool IsUsbDevice(const std::string& folder)
{
    return access((folder + "/idVendor").c_str(), F_OK) == 0;
}

/// The nearest USB device above a tty's device folder, or empty when none.
std::string UsbDeviceAbove(const std::string& sysfsRoot, const std::string& ttyName)
{
    char resolved[PATH_MAX];
    if (!realpath((sysfsRoot + "/class/tty/" + ttyName + "/device").c_str(), resolved))
        return "";
    char rootResolved[PATH_MAX];
    if (!realpath(sysfsRoot.c_str(), rootResolved))
        return "";
    const std::string devices = std::string(rootResolved) + "/devices/";
    std::string folder = resolved;
    // the device tree is shallow; the bound keeps a looping fake tree from spinning
    for (int depth = 0; depth < 32 && folder.rfind(devices, 0) == 0; ++depth) {
        if (IsUsbDevice(folder))
            return folder;
        folder.erase(folder.rfind('/'));
    }
    return "";
}
}

int FindScannerPortsInSysfs(const std::string& sysfsRoot, const std::string& devRoot,
                            std::vector<ScannerPort>& ports)
{
    ports.clear();
    DIR* dir = opendir((sysfsRoot + "/class/tty").c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string usb = UsbDeviceAbove(sysfsRoot, name);
        if (usb.empty() ||
            !IsScannerHardwareId(HardwareId(ReadSysfsValue(usb + "/idVendor"), ReadSysfsValue(usb + "/idProduct"),
                                            ReadSysfsValue(usb + "/bcdDevice"))))
            continue;
        // sysfs writes a '/' in a node's name as '!'
        std::string node = name;
        std::replace(node.begin(), node.end(), '!', '/');
        node = devRoot + "/" + node;
        ports.push_back(ScannerPort{NodeNumber(node), node});
    }
    closedir(dir);
    SortScannerPorts(ports);
    return static_cast<int>(ports.size());
}

int FindScannerPorts(std::vector<ScannerPort>& ports)
{
    ports.clear();
    if (!FindWithUdev(ports))
        return FindScannerPortsInSysfs("/sys", "/dev", ports);
    SortScannerPorts(ports);
    return static_cast<int>(ports.size());
}
