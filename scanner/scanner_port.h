#pragma once
#include <string>
#include <wx/string.h>

/// A serial port with a scanner behind it.
/// Windows: number 3, device "COM3". Linux: the node's number, device "/dev/ttyACM0".
struct ScannerPort
{
    int number = 0;      // orders ports, lowest first
    std::string device;  // what the user sees in the COM-port field and what the library opens

    wxString Text() const { return wxString::FromUTF8(device.c_str()); }
    bool operator==(const ScannerPort& o) const { return number == o.number && device == o.device; }
};
