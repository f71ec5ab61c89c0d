// Port discovery without udev: a fake sysfs tree and a fake /dev whose files
// report any open through inotify.
#include "scanner/port_discovery.h"
#include "tests/support/test_env.h"
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

// Defined outside the unnamed namespace because GoogleTest looks for PrintTo in the namespace of
// the printed type. A failed comparison then shows the number and the device.
void PrintTo(const ScannerPort& port, std::ostream* out)
{
    *out << port.number << " " << port.device;
}

namespace {
struct SysfsTty
{
    std::string name;      // "ttyACM0"
    std::string device;    // its device folder below devices/; empty: a virtual terminal
    std::string usb;       // the USB device folder above it, below devices/; empty: none
    std::string vendor;
    std::string revision;
};

/// A tty on a USB device at port `port` of the first root hub; `below` leads
/// from the USB device to the tty's own device folder.
SysfsTty UsbTty(const std::string& name, const std::string& port, const std::string& below,
                const std::string& vendor, const std::string& revision)
{
    // The identity files lie in the usb folder, above the tty's device folder, at a distance that
    // varies. For ttyACM0 it is one level up from 1-1:1.0; for ttyUSB1 it is two levels up from
    // 1-2:1.0/ttyUSB1.
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/" + port;
    return {name, usb + "/" + below, usb, vendor, revision};
}

SysfsTty PlatformTty(const std::string& name)
{
    return {name, "platform/serial8250", "", "", ""};
}

SysfsTty VirtualTty(const std::string& name)
{
    return {name, "", "", "", ""};
}

// Lays out folders below devices and links to them from class/tty, the way sysfs does, all under
// one temporary folder. Each case gets its own tree, so its ttys cannot turn up in the next.
class SysfsTree
{
public:
    SysfsTree() : root(MakeTempFolder("sysfs").utf8_string()) {}

    std::string Sys() const { return root + "/sys"; }
    std::string Dev() const { return root + "/dev"; }

    void Add(const SysfsTty& tty)
    {
        const std::string devices = Sys() + "/devices/";
        if (!tty.usb.empty()) {
            // The values end with a newline, as sysfs attributes do, so the discovery has to cope
            // with it when comparing.
            WriteFileBytes(devices + tty.usb + "/idVendor", tty.vendor + "\n");
            WriteFileBytes(devices + tty.usb + "/idProduct", "0001\n");
            WriteFileBytes(devices + tty.usb + "/bcdDevice", tty.revision + "\n");
        }
        const std::string device = tty.device.empty() ? "virtual" : tty.device;
        const std::string ttyFolder = devices + device + "/tty/" + tty.name;
        WriteFileBytes(ttyFolder + "/dev", "166:0\n");
        // A virtual terminal gets no device link, so the discovery meets an entry that leads to no
        // hardware.
        if (!tty.device.empty())
            Link(devices + device, ttyFolder + "/device");
        Link(ttyFolder, Sys() + "/class/tty/" + tty.name);
        WriteFileBytes(Dev() + "/" + tty.name, "");
    }

private:
    // Writing a file first creates the parent folders, which symlink does not do; the file must
    // then go, because symlink fails on an existing name. A failed ASSERT returns only from this
    // function, so the caller checks for fatal failures itself.
    static void Link(const std::string& target, const std::string& link)
    {
        WriteFileBytes(link, "");
        ASSERT_EQ(unlink(link.c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    }

    std::string root;
};


TEST(SysfsDiscovery, FindsScannersFromUsbIdentityWithoutOpeningAnyNode)
{
    const struct
    {
        const char* name;
        std::vector<SysfsTty> ttys;
        std::vector<std::string> expected;  // node names, lowest first
    } cases[] = {
        {"a cdc-acm scanner", {UsbTty("ttyACM0", "1-1", "1-1:1.0", "065a", "0900")}, {"ttyACM0"}},
        // usb-serial puts a port device between the interface and the tty
        {"a usb-serial scanner in capitals", {UsbTty("ttyUSB1", "1-2", "1-2:1.0/ttyUSB1", "065A", "0101")},
         {"ttyUSB1"}},
        {"other serial ports and terminals",
         {UsbTty("ttyUSB0", "1-3", "1-3:1.0/ttyUSB0", "0403", "0900"),
          UsbTty("ttyACM1", "1-4", "1-4:1.0", "065a", "0200"), PlatformTty("ttyS0"), VirtualTty("tty5")},
         {}},
        {"scanners by node number",
         {UsbTty("ttyACM3", "1-5", "1-5:1.0", "065a", "0101"), PlatformTty("ttyS1"),
          UsbTty("ttyACM1", "1-6", "1-6:1.0", "065a", "0900")},
         {"ttyACM1", "ttyACM3"}},
    };
    for (const auto& c : cases) {
        SysfsTree tree;
        for (const SysfsTty& tty : c.ttys)
            ASSERT_NO_FATAL_FAILURE(tree.Add(tty)) << c.name;
        // Non-blocking, so the read further down returns at once with EAGAIN when no event is
        // waiting; a blocking one would hang in the good case.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Added only after the tree is complete, because creating the nodes would itself be
        // reported. Watching the folder covers the files in it, and opening the folder itself
        // counts too.
        ASSERT_GE(inotify_add_watch(watch, tree.Dev().c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);

        // Starts with an old entry to show that the result replaces the list and is not appended
        // to it.
        std::vector<ScannerPort> ports{{9, "stale"}};
        const int count = FindScannerPortsInSysfs(tree.Sys(), tree.Dev(), ports);

        std::vector<ScannerPort> expected;
        // The expected number is the last character of the node name, so ttyACM3 gives 3; a case
        // needs names that end in a single-digit number.
        for (const std::string& name : c.expected)
            expected.push_back({name.back() - '0', tree.Dev() + "/" + name});
        EXPECT_EQ(count, static_cast<int>(expected.size())) << c.name;
        EXPECT_EQ(ports, expected) << c.name;
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        EXPECT_TRUE(got < 0 && errno == EAGAIN) << c.name << ": a device node was opened";
        close(watch);
    }
}
}
