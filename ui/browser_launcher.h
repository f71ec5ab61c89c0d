#pragma once
#include <functional>
#include <wx/string.h>

/// What a page is, for the box shown when no browser opens it.
enum class PageKind
{
    Order,  ///< the page of an order that was sent: the box says it was sent
    Other,  ///< a page of the shop, such as its registration page
};

/// Every page the program opens goes through here, so tests can watch. When no
/// browser can be started the user is given the page's address in a box: at
/// once, or as soon as the launch is known to have failed.
void OpenInBrowser(const wxString& url, PageKind kind = PageKind::Order);

/// Replaces the real launch (tests); an empty function restores it.
void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher);

/// The platform's launch (browser_launcher_linux.cpp / _windows.cpp). Calls
/// ReportPageNotOpened when it fails.
void LaunchDefaultBrowser(const wxString& url, PageKind kind);

/// Logs why, and tells the user where the page is.
void ReportPageNotOpened(const wxString& url, PageKind kind, const wxString& reason);
