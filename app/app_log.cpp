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

namespace {
bool StartsPath(const wxString& text, size_t at)
{
    if (at >= text.length()) return false;
    if (text[at] == '/') return true;
    if (text.compare(at, 2, "\\\\") == 0) return true;  // \\server\share
    return at + 2 < text.length() && wxIsalpha(text[at]) && text[at + 1] == ':' &&
           (text[at + 2] == '\\' || text[at + 2] == '/');
}

wxString FileNameOf(wxString path)
{
    while (path.length() > 1 && (path.Last() == '/' || path.Last() == '\\')) path.RemoveLast();
    const size_t cut = path.find_last_of("/\\");
    return cut == wxString::npos || cut + 1 >= path.length() ? path : path.Mid(cut + 1);
}
}

wxString PathsOnTheirOwnLines(const wxString& message)
{
    // 'path' as the English and Dutch texts quote it, « path » as the French
    struct Quotes
    {
        wxString open, close;
    };
    const Quotes quotes[] = {{"'", "'"}, {wxString::FromUTF8("\xC2\xAB "), wxString::FromUTF8(" \xC2\xBB")},
                             {wxString::FromUTF8("\xC2\xAB\xC2\xA0"), wxString::FromUTF8("\xC2\xA0\xC2\xBB")}};
    wxString text = message;
    wxArrayString paths;
    for (const Quotes& q : quotes) {
        size_t from = 0;
        while ((from = text.find(q.open, from)) != wxString::npos) {
            const size_t start = from + q.open.length();
            if (!StartsPath(text, start)) {
                from = start;
                continue;
            }
            // the closing quote is the first one that ends a word: a name may hold an apostrophe
            size_t end = start;
            while ((end = text.find(q.close, end)) != wxString::npos) {
                const size_t after = end + q.close.length();
                if (q.close != "'" || after >= text.length() || !wxIsalnum(text[after])) break;
                end = after;
            }
            if (end == wxString::npos) break;
            const wxString path = text.Mid(start, end - start);
            const wxString name = FileNameOf(path);
            text = text.Left(start) + name + text.Mid(end);
            if (paths.Index(path) == wxNOT_FOUND) paths.Add(path);
            from = start + name.length() + q.close.length();
        }
    }
    for (const wxString& path : paths) text += (&path == &paths[0] ? "\n\n" : "\n") + path;
    return text;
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
        wxLogGui::DoLogRecord(level, PathsOnTheirOwnLines(msg), info);
}
