// Finds the scanner's serial port through udev: a tty whose USB device
// carries the scanner's vendor and revision.
#include "scanner/port_discovery.h"
#include "scanner/port_filter.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <glob.h>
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

std::string Attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? value : "";
}

/// Written the way Windows shows a USB device, so one filter serves both.
std::string HardwareId(udev_device* usbDevice)
{
    return "USB\\VID_" + Attribute(usbDevice, "idVendor") + "&PID_" + Attribute(usbDevice, "idProduct") +
           "&REV_" + Attribute(usbDevice, "bcdDevice");
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

/// False when udev cannot be asked at all.
bool FindWithUdev(std::vector<ScannerPort>& ports)
{
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context)
        return false;
    std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0)
        return false;

    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        std::unique_ptr<udev_device, UdevDeleter> tty(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        const char* node = udev_device_get_devnode(tty.get());
        // the parent belongs to tty and is released with it
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
        if (!node || !usb || !IsScannerHardwareId(HardwareId(usb)))
            continue;
        ports.push_back(ScannerPort{NodeNumber(node), node});
    }
    return true;
}

/// Without udev every serial node that opens as a terminal may be the scanner.
void FindAnySerialPort(std::vector<ScannerPort>& ports)
{
    for (const char* pattern : {"/dev/ttyACM*", "/dev/ttyUSB*", "/dev/ttyS*"}) {
        glob_t found{};
        if (glob(pattern, 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i) {
                const int fd = open(found.gl_pathv[i], O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (fd < 0)
                    continue;
                if (isatty(fd))
                    ports.push_back(ScannerPort{NodeNumber(found.gl_pathv[i]), found.gl_pathv[i]});
                close(fd);
            }
        }
        globfree(&found);
    }
}
}

int FindScannerPorts(std::vector<ScannerPort>& ports)
{
    ports.clear();
    if (!FindWithUdev(ports)) {
        ports.clear();
        FindAnySerialPort(ports);
    }
    SortScannerPorts(ports);
    return static_cast<int>(ports.size());
}
