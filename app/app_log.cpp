#include "app/app_log.h"
#include <cstdio>

void AppLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    std::fprintf(stderr, "korvel-scanner: %s\n", static_cast<const char*>(msg.utf8_str()));
    std::fflush(stderr);
    if (level <= wxLOG_Error)
        wxLogGui::DoLogRecord(level, msg, info);
}
