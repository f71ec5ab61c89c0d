// Port discovery and the device monitor against fake USB devices (umockdev).
// Runs under umockdev-wrapper, which points libudev at the test bed.
#include "scanner/device_monitor.h"
#include "scanner/port_discovery.h"
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <wx/evtloop.h>

namespace {
// Describes one port to plug into the test bed; where revision is null, Add makes no USB parent
// and never looks at vendor.
struct FakeSerial
{
    const char* node;  // "ttyACM0"
    const char* vendor;
    const char* revision;  // nullptr: a serial port with no USB device behind it
};

// Vendor ids as sysfs gives them, hexadecimal text without a prefix. One case below writes this id
// as "065A" and still expects a match, so letter case must not matter.
const char kScannerVendor[] = "065a";
const char kOtherVendor[] = "0403";

class UdevTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* preload = std::getenv("LD_PRELOAD");
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so
        // testbed can be null there. Without the preload, the code under test would see the
        // machine's real devices.
        ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
        testbed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        if (testbed)
            g_object_unref(testbed);
    }

    /// Adds the USB device and its tty; returns the tty's sysfs path.
    std::string Add(const FakeSerial& serial)
    {
        const std::string node = serial.node;
        const std::string devname = "/dev/" + node;
        gchar* usb = nullptr;
        // The variadic arguments are two null-terminated lists of name and value pairs, sysfs
        // attributes first and udev properties second. Dropping a nullptr would make the call read
        // past its arguments.
        if (serial.revision)
            usb = umockdev_testbed_add_device(testbed, "usb", ("usb-" + node).c_str(), nullptr, "idVendor",
                                              serial.vendor, "idProduct", "0001", "bcdDevice", serial.revision,
                                              nullptr, "DEVTYPE", "usb_device", nullptr);
        // The USB device must exist first because its sysfs path is the tty's parent; a null
        // parent leaves the tty standing alone. Adding a device also sends its "add" event, which
        // the monitor test relies on.
        gchar* tty = umockdev_testbed_add_device(testbed, "tty", node.c_str(), usb, nullptr, "DEVNAME",
                                                 devname.c_str(), nullptr);
        // A failed add turns into an empty string, which callers can assert on; g_free accepts
        // null.
        const std::string syspath = tty ? tty : "";
        g_free(usb);
        g_free(tty);
        return syspath;
    }

    void Remove(const std::string& syspath)
    {
        // The event has to go out while the device still exists in the test bed. Only the tty is
        // taken away, its USB parent stays.
        umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, syspath.c_str());
    }

    UMockdevTestbed* testbed = nullptr;
};

TEST_F(UdevTest, FindsOnlyScannersLowestNodeFirst)
{
    // The second case shows that the vendor alone is not enough: ttyUSB1 has the scanner vendor,
    // but with revision 0200 it is not expected.
    const struct
    {
        const char* name;
        std::vector<FakeSerial> devices;
        std::vector<ScannerPort> expected;
    } cases[] = {
        {"one scanner", {{"ttyACM0", kScannerVendor, "0900"}}, {{0, "/dev/ttyACM0"}}},
        {"no scanner among serial ports",
         {{"ttyUSB0", kOtherVendor, "0900"}, {"ttyUSB1", kScannerVendor, "0200"}, {"ttyS0", nullptr, nullptr}},
         {}},
        {"scanners by node number, ties by name",
         {{"ttyACM3", kScannerVendor, "0101"}, {"ttyUSB1", "065A", "0900"}, {"ttyACM1", kScannerVendor, "0900"},
          {"ttyUSB0", kOtherVendor, "0900"}},
         {{1, "/dev/ttyACM1"}, {1, "/dev/ttyUSB1"}, {3, "/dev/ttyACM3"}}},
    };
    for (const auto& c : cases) {
        // Devices of the previous case would otherwise still be found; ttyUSB1, for one, appears
        // in two cases.
        umockdev_testbed_clear(testbed);
        for (const FakeSerial& device : c.devices)
            ASSERT_FALSE(Add(device).empty()) << c.name;
        // Starts with a leftover entry to prove that the search replaces the list instead of
        // appending to it, even when it finds nothing.
        std::vector<ScannerPort> ports{{9, "stale"}};
        EXPECT_EQ(FindScannerPorts(ports), static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(ports, c.expected) << c.name;
    }
}

/// Runs the event loop until done() holds or about five seconds have passed.
bool PumpUntil(const std::function<bool()>& done)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // Each round waits at most 50 ms, so 100 rounds give the five seconds; a round that dispatches
    // an event returns sooner. The condition is tested first, so one that already holds costs no
    // wait.
    for (int i = 0; i < 100 && !done(); ++i)
        loop.DispatchTimeout(50);
    return done();
}

struct Seen
{
    PortEvent event;
    wxString port;
    bool operator==(const Seen& o) const { return event == o.event && port == o.port; }
};

// Lets GoogleTest print readable events when two lists differ; it must stay in the namespace of
// Seen to be found.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << (s.event == PortEvent::Arrival ? "Arrival " : "Removal ") << s.port.utf8_string();
}

TEST_F(UdevTest, ArrivalsAndRemovalsReachTheHandlerAndStartScans)
{
    // The handler holds references to these three variables, so they are declared before monitor
    // and outlive it.
    std::vector<Seen> seen;
    std::wstring lastArrivedPort;
    int scans = 0;
    auto monitor = StartDeviceMonitor([&](PortEvent event, const wxString& port) {
        seen.push_back({event, port});
        // The test never assigns lastArrivedPort itself; the call is what has to remember the
        // latest arrival between events.
        scans += PortEventStartsScan(event, port.ToStdWstring(), lastArrivedPort) ? 1 : 0;
    });
    ASSERT_TRUE(monitor);
    // Builds the condition for PumpUntil. It accepts more than n events, so a surplus one ends the
    // wait and then fails the comparison of the lists.
    const auto seenCount = [&seen](size_t n) { return [&seen, n] { return seen.size() >= n; }; };

    // A virtual terminal comes first and must not count.
    Add({"tty5", nullptr, nullptr});
    const std::string scanner = Add({"ttyACM0", kScannerVendor, "0900"});
    ASSERT_TRUE(PumpUntil(seenCount(1)));
    EXPECT_EQ(seen, (std::vector<Seen>{{PortEvent::Arrival, "/dev/ttyACM0"}}));
    EXPECT_EQ(scans, 1);

    const std::string other = Add({"ttyUSB0", kOtherVendor, "0600"});
    ASSERT_TRUE(PumpUntil(seenCount(2)));
    EXPECT_EQ(scans, 2);  // every arriving port starts a scan

    // ttyUSB0 arrived last, so losing ttyACM0 leaves the count at 2, while losing ttyUSB0 below
    // raises it to 3.
    Remove(scanner);
    ASSERT_TRUE(PumpUntil(seenCount(3)));
    EXPECT_EQ(scans, 2);  // not the last arrival

    Remove(other);
    ASSERT_TRUE(PumpUntil(seenCount(4)));
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(seen, (std::vector<Seen>{{PortEvent::Arrival, "/dev/ttyACM0"},
                                       {PortEvent::Arrival, "/dev/ttyUSB0"},
                                       {PortEvent::Removal, "/dev/ttyACM0"},
                                       {PortEvent::Removal, "/dev/ttyUSB0"}}));
}
}
