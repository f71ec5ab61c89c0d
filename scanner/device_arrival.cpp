// The reaction to ports that come and go, shared by the Windows message
// handler and the Linux udev monitor.
#include "scanner/device_arrival.h"

bool PortEventStartsScan(PortEvent event, const std::wstring& port, std::wstring& lastArrivedPort)
{
    if (event == PortEvent::Arrival) {
        lastArrivedPort = port;
        return true;
    }
    // Only pulling out the device that came last means "the scanner left";
    // a removal never forgets it, so pulling it out again still counts.
    return port == lastArrivedPort;
}
