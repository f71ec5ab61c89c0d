#pragma once
// Windows only: telling the log why CSP2.dll cannot be used. The program
// logs through wx; the wx-free tests put a recorder in its place.
#ifdef _WIN32
#include <string>

/// Says in the program's log, once per load, why the scanner cannot be read
/// (CSP2.dll missing or incomplete) and what to do. The program logs through
/// wx (scanner_library_log_windows.cpp); the wx-free tests record it.
void LogScannerLibraryProblem(const std::wstring& message);
#endif
