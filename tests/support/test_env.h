#pragma once
#include <string>
#include <wx/string.h>

/// A fresh folder under the test's own temporary tree, removed at exit.
wxString MakeTempFolder(const std::string& tag);

/// Reads a whole file as bytes; empty when missing.
std::string ReadFileBytes(const wxString& path);

/// Writes bytes to a file, creating parent folders.
void WriteFileBytes(const wxString& path, const std::string& bytes);

/// Points the user data folder (XDG_DATA_HOME) at a fresh temporary folder.
wxString IsolateUserData();
