#pragma once
// Watching for serial ports that come and go; the caller's handler hears of each,
// on the GUI thread. Linux watches udev; on Windows the frame's window procedure does.
#include "scanner/device_arrival.h"
#include <functional>
#include <memory>
#include <wx/string.h>

/// Watches for serial ports that come and go, inside the GUI event loop
/// (no thread, no polling). Linux: udev. Windows needs none: the frame's
/// window procedure receives the notifications.
class DeviceMonitor
{
public:
    virtual ~DeviceMonitor() = default;
    using Handler = std::function<void(PortEvent event, const wxString& port)>;
};

/// Starts watching; handler runs on the GUI thread. Null when monitoring is
/// impossible (the reason is logged).
std::unique_ptr<DeviceMonitor> StartDeviceMonitor(DeviceMonitor::Handler handler);
