#include "ui/browser_launcher.h"
#include "upload/upload_barcodes.h"
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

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
    // the browser would as well open a file or start a program's handler
    if (!IsWebAddress(url)) {
        wxLogMessage("'%s' is not a web page; it is not opened.", AddressForLog(url));
        return;
    }
    wxLogMessage("Opening the order page %s in the browser.", AddressForLog(url));
    if (TestLauncher()) {
        TestLauncher()(url);
        return;
    }
    LaunchDefaultBrowser(url);
}

void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher)
{
    TestLauncher() = std::move(launcher);
}

void ReportPageNotOpened(const wxString& url, const wxString& reason)
{
    wxLogMessage("The order page %s could not be opened in a browser: %s.", AddressForLog(url), reason);
    // the order itself went through: say so, so nobody sends it again
    wxMessageBox(wxString::Format(_("Your order was sent, but no web browser could be opened to show it.\n\n"
                                    "Open this page in your browser to see the order:\n%s"),
                                  url),
                 "Korvel Scanner", wxOK | wxICON_INFORMATION);
}
