// The main window's reaction to a serial port that came or went (Linux udev,
// Windows messages). Apart from the scan cycle so the Windows tests can build
// it with the frame's window procedure.
#include "scanner/device_arrival.h"
#include "ui/lumitra_frm.h"

void CLumitraFrm::OnPortEvent(PortEvent event, const wxString& port)
{
    std::wstring last = lastArrivedPort.ToStdWstring();
    const bool start = PortEventStartsScan(event, port.ToStdWstring(), last);
    lastArrivedPort = last;
    if (start)
        ScanCycle();
}
