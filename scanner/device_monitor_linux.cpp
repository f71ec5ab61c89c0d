// Serial ports that come and go, from udev, handled inside the wx event loop.
#include "scanner/device_monitor.h"
#include <cstring>
#include <libudev.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/log.h>

namespace {
/// Virtual terminals are tty devices too, but never a scanner.
bool IsVirtualTerminal(const char* node)
{
    if (std::strcmp(node, "/dev/tty") == 0 || std::strcmp(node, "/dev/console") == 0 ||
        std::strcmp(node, "/dev/ptmx") == 0)
        return true;
    if (std::strncmp(node, "/dev/tty", 8) != 0)
        return false;
    const char* rest = node + 8;
    if (*rest == '\0')
        return false;
    for (; *rest; ++rest)
        if (*rest < '0' || *rest > '9')
            return false;
    return true;
}

class LinuxDeviceMonitor : public DeviceMonitor, private wxEventLoopSourceHandler
{
public:
    explicit LinuxDeviceMonitor(Handler handler) : handler(std::move(handler)) {}

    ~LinuxDeviceMonitor() override
    {
        delete source;  // stops the event loop watching the descriptor
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }

    bool Start()
    {
        context = udev_new();
        if (!context)
            return Fail("udev is not available");
        monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor)
            return Fail("cannot listen to udev events");
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0)
            return Fail("cannot receive udev events for serial ports");
        const int fd = udev_monitor_get_fd(monitor);
        // Goes to the application traits' sources manager, so it works before
        // the main loop runs and in every nested loop (modal boxes too).
        source = fd < 0 ? nullptr : wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT);
        if (!source)
            return Fail("the event loop cannot watch udev");
        return true;
    }

private:
    static bool Fail(const char* reason)
    {
        wxLogMessage("Plugged-in scanners are not noticed (%s); a scan runs only at start.", reason);
        return false;
    }

    void OnReadWaiting() override
    {
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            return;
        // On removal sysfs is already gone: only the event's own fields count.
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        const bool usable = action && node && !IsVirtualTerminal(node);
        const bool added = usable && std::strcmp(action, "add") == 0;
        const bool removed = usable && std::strcmp(action, "remove") == 0;
        const wxString port = node ? wxString::FromUTF8(node) : wxString();
        udev_device_unref(device);
        // The handler may run a whole scan cycle; nothing of udev's is held then.
        if (added)
            handler(PortEvent::Arrival, port);
        else if (removed)
            handler(PortEvent::Removal, port);
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    Handler handler;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    wxEventLoopSource* source = nullptr;
};
}

std::unique_ptr<DeviceMonitor> StartDeviceMonitor(DeviceMonitor::Handler handler)
{
    auto monitor = std::make_unique<LinuxDeviceMonitor>(std::move(handler));
    if (!monitor->Start())
        return nullptr;
    return monitor;
}
