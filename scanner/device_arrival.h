#pragma once
#include <functional>
#include <memory>
#include <wx/string.h>

enum class PortEvent { Arrival, Removal };

/// Whether a port notification starts a scan cycle. An arrival records the
/// port in lastArrivedPort; only the removal of that port counts.
bool PortEventStartsScan(PortEvent event, const wxString& port, wxString& lastArrivedPort);

/// Watches for serial ports that come and go, inside the GUI event loop
/// (no thread, no polling). Linux: udev; Windows: the frame's window procedure.
class DeviceMonitor
{
public:
    virtual ~DeviceMonitor() = default;
    using Handler = std::function<void(PortEvent event, const wxString& port)>;
};

/// Starts watching; handler runs on the GUI thread. Null when monitoring is
/// impossible (the reason is logged).
std::unique_ptr<DeviceMonitor> StartDeviceMonitor(DeviceMonitor::Handler handler);
