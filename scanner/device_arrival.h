#pragma once
// The rule that decides whether a port that came or went starts a scan cycle.
// Free of wx; the caller keeps the port that last arrived.
#include <string>

enum class PortEvent { Arrival, Removal };

/// Whether a port notification starts a scan cycle. An arrival records the
/// port in lastArrivedPort; only the removal of that port counts.
/// Free of wx so the Windows layer can be tested on its own.
bool PortEventStartsScan(PortEvent event, const std::wstring& port, std::wstring& lastArrivedPort);
