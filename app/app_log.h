#pragma once
#include <wx/log.h>

/// Every log line goes to standard error (the session's journal for a desktop
/// program); only errors also reach the user as a message box.
/// text with every control character (line breaks included) written as an
/// escape: one record is one line, whatever a file or the shop put in its values.
wxString EscapeControls(const wxString& text);

/// message as a box shows it: a path inside a sentence would be wrapped
/// wherever the box likes, inside a folder's name too, so the sentence names
/// the file only and each whole path follows on a line of its own.
wxString PathsOnTheirOwnLines(const wxString& message);

class AppLog : public wxLogGui
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};
