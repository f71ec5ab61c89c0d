// The program's log for the scanner library binding, which is free of wx.
#include "scanner/scanner_library_windows.h"
#include <wx/log.h>

void LogScannerLibraryProblem(const std::wstring& message)
{
    // A note, not an error box: the program stays usable for resending orders.
    wxLogMessage("%s", wxString(message));
}
