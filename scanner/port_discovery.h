#pragma once
// Finding the ports with a scanner behind them: udev or sysfs on Linux, the device
// set-up interface on Windows. Asks the port filter's rules which devices are scanners.
#include "scanner/scanner_port.h"
#include <string>
#include <vector>

/// Ports with a scanner attached right now, lowest first. Returns their count.
int FindScannerPorts(std::vector<ScannerPort>& ports);

#ifndef _WIN32
/// The same answer read from a sysfs tree ("/sys"), naming nodes in devRoot
/// ("/dev"), without udev and without opening any node: opening a serial port
/// toggles its modem lines and can reset whatever is behind it.
int FindScannerPortsInSysfs(const std::string& sysfsRoot, const std::string& devRoot,
                            std::vector<ScannerPort>& ports);
#endif

#ifdef _WIN32
/// Every COM port Windows accepts, whatever device is behind it, lowest
/// first: the fallback when the device set-up interface is missing.
int EnumerateComPorts(std::vector<ScannerPort>& ports);
#endif
