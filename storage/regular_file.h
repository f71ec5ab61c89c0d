#pragma once
// Opening a file for reading only when it is a regular file, so no reader waits
// on a FIFO or a device. Asks nothing of others.
#include <wx/file.h>
#include <wx/string.h>

/// Opens path for reading only when it is a regular file: never a FIFO, a
/// device or a socket (whose open or read may wait for ever), and never through
/// a symbolic link. On Windows others may still replace or delete the file
/// while it is read. False with why (for the user) otherwise.
bool OpenRegularFile(const wxString& path, wxFile& file, wxString* why = nullptr);
