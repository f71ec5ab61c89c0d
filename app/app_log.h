#pragma once
#include <wx/log.h>

/// Every log line goes to standard error (the session's journal for a desktop
/// program); only errors also reach the user as a message box.
class AppLog : public wxLogGui
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};
