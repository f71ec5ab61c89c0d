#pragma once
// What the program logs while a test runs, collected in place of the usual log target.
#include <wx/log.h>

/// Collects what is logged while it lives, then puts the previous target back.
class LogCapture : public wxLog
{
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    wxString text;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg + "\n"; }

private:
    wxLog* previous;
};
