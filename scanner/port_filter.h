#pragma once
#include <string>

/// True when the first hardware identifier names the scanner: vendor VID_065A
/// and revision REV_0900 or REV_0101, in any letter case.
bool IsScannerHardwareId(const std::string& firstHardwareId);

/// Number after "COM": optional blanks and sign, digits up to the first other
/// character; 0 when there are none (0 means: skip the port).
int ParsePortNumber(const wchar_t* afterCom);
