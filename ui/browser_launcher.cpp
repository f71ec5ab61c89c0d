#include "ui/browser_launcher.h"
#include "localisation/optional_texts.h"
#include "upload/upload_barcodes.h"
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {
std::function<void(const wxString&)>& TestLauncher()
{
    static std::function<void(const wxString&)> launcher;
    return launcher;
}
}

void OpenInBrowser(const wxString& url, PageKind kind)
{
    // no configured page and none in the reply: xdg-open would open a blank tab or fail noisily
    if (url.empty()) return;
    // the browser would as well open a file or start a program's handler
    if (!IsWebAddress(url)) {
        wxLogMessage("'%s' is not a web page; it is not opened.", AddressForLog(url));
        return;
    }
    wxLogMessage("Opening the %s %s in the browser.", kind == PageKind::Order ? "order page" : "page", AddressForLog(url));
    if (TestLauncher()) {
        TestLauncher()(url);
        return;
    }
    LaunchDefaultBrowser(url, kind);
}

void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher)
{
    TestLauncher() = std::move(launcher);
}

void ReportPageNotOpened(const wxString& url, PageKind kind, const wxString& reason)
{
    wxLogMessage("The page %s could not be opened in a browser: %s.", AddressForLog(url), reason);
    // an order's box says it went through, so nobody sends it again
    const wxString text = ShownText(kind == PageKind::Order ? "OrderPageNotOpened" : "PageNotOpened");
    wxMessageBox(FillIn(text, {{"address", url}}), "Korvel Scanner", wxOK | wxICON_INFORMATION);
}
