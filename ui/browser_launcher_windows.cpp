#include "ui/browser_launcher.h"
#include <wx/log.h>
#include <wx/utils.h>

void LaunchDefaultBrowser(const wxString& url, PageKind kind)
{
    bool started;
    {
        wxLogNull quiet;  // one clear message below instead of the system's raw text
        started = wxLaunchDefaultBrowser(url);
    }
    if (!started)
        ReportPageNotOpened(url, kind, "Windows could not start the default browser");
}
