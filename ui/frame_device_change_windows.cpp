// Windows announces ports that come and go to every top-level window.
#include "scanner/device_change_windows.h"
#include "ui/lumitra_frm.h"

WXLRESULT CLumitraFrm::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam)
{
    PortEvent event;
    std::wstring rest;
    if (DecodeDeviceChange(message, wParam, lParam, event, rest))
        OnPortEvent(event, rest);  // the cycle ends before the base class sees the message
    return wxFrame::MSWWindowProc(message, wParam, lParam);
}
