// Records the binding's log lines in place of the program's wx log.
#include "library_log.h"
#include "scanner/scanner_library_windows.h"

std::vector<std::wstring>& LoggedLibraryProblems()
{
    static std::vector<std::wstring> messages;
    return messages;
}

void LogScannerLibraryProblem(const std::wstring& message)
{
    LoggedLibraryProblems().push_back(message);
}
