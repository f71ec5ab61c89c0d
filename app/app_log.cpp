#include "app/app_log.h"
#include "support/log_ring.h"
#include <cstdio>
#ifdef __WXMSW__
#include <windows.h>
#endif

void AppLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    std::fprintf(stderr, "korvel-scanner: %s\n", static_cast<const char*>(msg.utf8_str()));
    std::fflush(stderr);
    RememberLogLine(msg);  // for the support information; in memory only
#ifdef __WXMSW__
    // Started from the Start menu a Windows program has no standard error;
    // the system's debug output (DebugView, a debugger) still shows the line.
    OutputDebugStringW((L"korvel-scanner: " + msg.ToStdWstring() + L"\n").c_str());
#endif
    if (level <= wxLOG_Error)
        wxLogGui::DoLogRecord(level, msg, info);
}
