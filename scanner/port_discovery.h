#pragma once
#include "scanner/scanner_port.h"
#include <vector>

/// Ports with a scanner attached right now, lowest first. Returns their count.
int FindScannerPorts(std::vector<ScannerPort>& ports);
