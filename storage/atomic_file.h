#pragma once
#include <string>
#include <wx/string.h>

class wxXmlDocument;

/// Replaces path with bytes: written to a temporary file in the same folder,
/// flushed, then renamed over. On any failure the old file stays as it was,
/// the reason goes to the error log and the result is false.
bool SaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions);

/// The document, indented by two spaces, saved through SaveBytesReplacing.
bool SaveXmlReplacing(const wxXmlDocument& doc, const wxString& path, int permissions);
