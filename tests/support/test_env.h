#pragma once
// The tests' own folders and files: temporary trees, an isolated user data folder,
// sparse files and the bytes a call read.
#include <cstdint>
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

/// A file of `size` bytes that starts with prefix; the rest is a hole that
/// costs no disk, so a file far past a reader's limit is cheap to make.
void WriteSparseFile(const wxString& path, const std::string& prefix, uint64_t size);

/// Bytes this process has read through read() so far (the kernel's count):
/// the difference across a call is what the call consumed.
uint64_t BytesReadSoFar();
