#pragma once
#include <functional>
#include <wx/string.h>

/// Every page the program opens goes through here, so tests can watch. When no
/// browser can be started the user is told that the order was sent and given
/// the page's address: at once, or as soon as the launch is known to have failed.
void OpenInBrowser(const wxString& url);

/// Replaces the real launch (tests); an empty function restores it.
void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher);

/// The platform's launch (browser_launcher_linux.cpp / _windows.cpp). Calls
/// ReportPageNotOpened when it fails.
void LaunchDefaultBrowser(const wxString& url);

/// Logs why, and tells the user where the order's page is.
void ReportPageNotOpened(const wxString& url, const wxString& reason);
