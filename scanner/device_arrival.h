#pragma once
#include <string>

enum class PortEvent { Arrival, Removal };

/// Whether a port notification starts a scan cycle. An arrival records the
/// port in lastArrivedPort; only the removal of that port counts.
/// Free of wx so the Windows layer can be tested on its own.
bool PortEventStartsScan(PortEvent event, const std::wstring& port, std::wstring& lastArrivedPort);
