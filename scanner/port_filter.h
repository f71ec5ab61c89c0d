#pragma once
// The rules that pick scanners among ports: hardware identifiers, port names and
// their order. Plain functions over plain types; they ask nothing of others.
#include "scanner/scanner_port.h"
#include <string>
#include <vector>

/// True when the first hardware identifier names the scanner: vendor VID_065A
/// and revision REV_0900 or REV_0101, in any letter case.
bool IsScannerHardwareId(const std::string& firstHardwareId);

/// Number after "COM": optional blanks and sign, digits up to the first other
/// character; 0 when there are none (0 means: skip the port).
int ParsePortNumber(const wchar_t* afterCom);

/// The number of a port named "COM<n>" (the prefix in any case); 0 for any
/// other name, such as LPT1, and for a number that is missing or 0.
int ComPortNumber(const wchar_t* portName);

/// Lowest number first; equal numbers ordered by device text.
void SortScannerPorts(std::vector<ScannerPort>& ports);
