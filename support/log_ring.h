#pragma once
// The last lines this run logged, kept in memory only for the support
// information: nothing of it is written to a file. The lines are the log's own,
// so what the log hides (passwords, an address's user information) is hidden here.
#include <vector>
#include <wx/string.h>

/// Keeps line, dropping the oldest beyond the last few hundred; any thread.
void RememberLogLine(const wxString& line);

/// The lines kept, oldest first.
std::vector<wxString> RememberedLogLines();
