#pragma once
// Windows only: reading a WM_DEVICECHANGE message into a port event. The frame's
// window procedure hands the messages over; nothing here keeps state.
#ifdef _WIN32
#include "scanner/device_arrival.h"
#include <string>
#include <windows.h>

/// True for a port that arrived or was removed, named "COM..." (upper case):
/// event tells which, rest holds the text after "COM" ("12" for COM12).
/// Every other message, event, device type or name gives false. The name is
/// read only within the record's dbch_size, as Windows sets it.
bool DecodeDeviceChange(UINT message, WPARAM wParam, LPARAM lParam, PortEvent& event, std::wstring& rest);
#endif
