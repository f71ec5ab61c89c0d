#pragma once
#include <wx/string.h>

/// Protects a password for the current user; the result is text for the
/// preferences file. Empty in, empty out. Returns an empty string and logs
/// when protection is impossible: the clear password is never written instead.
wxString ProtectPassword(const wxString& password);

/// Reverses ProtectPassword. Returns false when text is not a protected value
/// of this user (the caller then takes the text itself, e.g. typed by hand).
bool UnprotectPassword(const wxString& text, wxString& password);
