#include "app/app_log.h"
#include "support/log_ring.h"
#include <cstdio>
#ifdef __WXMSW__
#include <windows.h>
#endif

wxString EscapeControls(const wxString& text)
{
    wxString escaped;
    escaped.reserve(text.length());
    for (const wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        // C0, DEL, C1 and the Unicode line and paragraph separators all end a line somewhere
        if (v < 0x20 || v == 0x7F || (v >= 0x80 && v <= 0x9F) || v == 0x2028 || v == 0x2029) {
            if (v == '\n')
                escaped += "\\n";
            else if (v == '\r')
                escaped += "\\r";
            else if (v == '\t')
                escaped += "\\t";
            else
                escaped += wxString::Format(v > 0xFF ? "\\u%04X" : "\\x%02X", static_cast<unsigned>(v));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void AppLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    // an order id or a file name holding a line break must not forge a line of its own
    const wxString line = EscapeControls(msg);
    std::fprintf(stderr, "korvel-scanner: %s\n", static_cast<const char*>(line.utf8_str()));
    std::fflush(stderr);
    RememberLogLine(line);  // for the support information; in memory only
#ifdef __WXMSW__
    // Started from the Start menu a Windows program has no standard error;
    // the system's debug output (DebugView, a debugger) still shows the line.
    OutputDebugStringW((L"korvel-scanner: " + line.ToStdWstring() + L"\n").c_str());
#endif
    if (level <= wxLOG_Error)
        wxLogGui::DoLogRecord(level, msg, info);
}
