#pragma once
// A serial port with a scanner behind it, as discovery finds it and the library
// opens it. Plain data, free of wx; asks nothing of others.
#include <string>

/// A serial port with a scanner behind it.
/// Windows: number 3, device "COM3". Linux: the node's number, device "/dev/ttyACM0".
/// Kept free of wx so the Windows layer builds and tests without it.
struct ScannerPort
{
    int number = 0;      // orders ports, lowest first
    std::string device;  // shown in the COM-port field (UTF-8) and handed to the library

    bool operator==(const ScannerPort& o) const { return number == o.number && device == o.device; }
};
