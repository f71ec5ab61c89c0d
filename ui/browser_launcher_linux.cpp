// Opens pages through xdg-open, watching how it ends without blocking the window.
#include "ui/browser_launcher.h"
#include <string>
#include <wx/process.h>
#include <wx/utils.h>

namespace {
wxString WhyNotOpened(int status)
{
    // the exit codes xdg-open documents
    switch (status) {
    case 127: return "xdg-open is not installed (install xdg-utils)";
    case 3: return "xdg-open found no browser to use (status 3)";
    case 4: return "the browser could not be started (status 4)";
    default: return wxString::Format("xdg-open ended with status %d", status);
    }
}

/// Deletes itself when xdg-open ends.
class BrowserLaunch : public wxProcess
{
public:
    BrowserLaunch(const wxString& url, PageKind kind) : url(url), kind(kind) {}

    void OnTerminate(int, int status) override
    {
        if (status != 0)
            ReportPageNotOpened(url, kind, WhyNotOpened(status));
        delete this;
    }

private:
    wxString url;
    PageKind kind;
};
}

void LaunchDefaultBrowser(const wxString& url, PageKind kind)
{
    // xdg-open and the browsers it tries write pages of complaints to standard
    // error, which is our log; its exit status says what went wrong. The
    // address goes in as an argument, never through the shell's parser.
    const std::wstring address = url.ToStdWstring();
    const wchar_t* const argv[] = {L"/bin/sh", L"-c", L"exec xdg-open \"$1\" </dev/null >/dev/null 2>&1",
                                   L"xdg-open", address.c_str(), nullptr};
    auto* launch = new BrowserLaunch(url, kind);
    if (wxExecute(argv, wxEXEC_ASYNC, launch) == 0) {
        delete launch;
        ReportPageNotOpened(url, kind, "no process could be started for xdg-open");
    }
}
