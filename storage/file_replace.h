#pragma once
// The platform part of the atomic save. Free of wx, so the Windows suite can
// run it under wine as it is.
#include <string>

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

/// Where a replacement stopped; error then holds the system's error code.
enum class ReplaceStep { Done, Create, Write, Rename };

/// Writes bytes to a new file created exclusively under a unique name beside
/// path (never through a link), flushes it to the disk, renames it over path
/// and flushes the folder, so a crash leaves the old file or the new one.
/// On failure the old file is untouched and the temporary file is gone.
ReplaceStep ReplaceFileContents(const std::string& bytes, const NativePath& path, int permissions, int& error);

/// Opens path for reading only when it is a regular file (never a FIFO, device,
/// socket or link, and without waiting for one); on Windows others may replace
/// or delete it meanwhile. A file descriptor, or -1 with error holding the
/// system's error code (0 when the path is there but not a regular file).
int OpenRegularForReading(const NativePath& path, int& error);
