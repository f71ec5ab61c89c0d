// Reading Windows' port arrival and removal notifications. Free of wx so the
// window procedure's decision can be tested on its own.
#ifdef _WIN32
#include "scanner/device_change_windows.h"
#include <cstddef>
#include <dbt.h>

bool DecodeDeviceChange(UINT message, WPARAM wParam, LPARAM lParam, PortEvent& event, std::wstring& rest)
{
    if (message != WM_DEVICECHANGE || lParam == 0)
        return false;
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE)
        return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header->dbch_devicetype != DBT_DEVTYP_PORT)
        return false;
    const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(lParam);
    // Windows fills the name to the record's size; never read past it.
    const size_t nameOffset = offsetof(DEV_BROADCAST_PORT_W, dbcp_name);
    if (header->dbch_size <= nameOffset)
        return false;
    const size_t room = (header->dbch_size - nameOffset) / sizeof(wchar_t);
    size_t length = 0;
    while (length < room && port->dbcp_name[length] != L'\0')
        ++length;
    const std::wstring name(port->dbcp_name, length);
    // Case-sensitive on purpose: Windows names serial ports in upper case.
    if (name.compare(0, 3, L"COM") != 0)
        return false;
    event = wParam == DBT_DEVICEARRIVAL ? PortEvent::Arrival : PortEvent::Removal;
    rest = name.substr(3);
    return true;
}
#endif
