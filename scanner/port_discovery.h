#pragma once
#include "scanner/scanner_port.h"
#include <vector>

/// Ports with a scanner attached right now, lowest first. Returns their count.
int FindScannerPorts(std::vector<ScannerPort>& ports);

#ifdef _WIN32
/// Every COM port Windows accepts, whatever device is behind it, lowest
/// first: the fallback when the device set-up interface is missing.
int EnumerateComPorts(std::vector<ScannerPort>& ports);
#endif
