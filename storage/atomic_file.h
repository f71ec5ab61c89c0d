#pragma once
// Replacing a file whole: written beside it, flushed, renamed over. Failures are
// told to the user through the wx log, with what the caller says the file means.
#include <string>
#include <wx/string.h>

class wxXmlDocument;

/// What a failed save means to the user, for its error message.
struct SaveMeaning
{
    wxString what;         // e.g. "your settings"
    wxString consequence;  // e.g. "Your settings were not saved."
};

/// The error message of a failed save: what, where, why and what it means.
void ReportSaveFailure(const wxString& path, const wxString& why, const SaveMeaning& meaning);

/// Replaces path with bytes: written to a new temporary file of our own in the
/// same folder (created privately when missing), flushed, renamed over, and the
/// folder flushed. On any failure the old file stays as it was, an error
/// message says what, where, why and what it means, and the result is false.
bool SaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions,
                        const SaveMeaning& meaning = SaveMeaning());
/// The same, saying nothing: why holds the reason when it fails.
bool TrySaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions, wxString& why);

/// The document, indented by two spaces, saved through SaveBytesReplacing.
bool SaveXmlReplacing(const wxXmlDocument& doc, const wxString& path, int permissions,
                      const SaveMeaning& meaning = SaveMeaning());
