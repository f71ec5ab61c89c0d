#include "ui/browser_launcher.h"
#include <wx/utils.h>

namespace {
std::function<void(const wxString&)>& TestLauncher()
{
    static std::function<void(const wxString&)> launcher;
    return launcher;
}
}

void OpenInBrowser(const wxString& url)
{
    // no configured page and none in the reply: xdg-open would open a blank tab or fail noisily
    if (url.empty()) return;
    if (TestLauncher()) {
        TestLauncher()(url);
        return;
    }
    wxLaunchDefaultBrowser(url);
}

void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher)
{
    TestLauncher() = std::move(launcher);
}
