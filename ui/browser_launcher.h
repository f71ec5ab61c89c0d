#pragma once
#include <functional>
#include <wx/string.h>

/// Every page the program opens goes through here, so tests can watch.
void OpenInBrowser(const wxString& url);

/// Replaces the real launch (tests); an empty function restores it.
void SetBrowserLauncherForTesting(std::function<void(const wxString&)> launcher);
