#pragma once
// The box and the log line for a shop setting that is not set: which setting,
// in which file, and to ask the web shop.
#include <wx/string.h>

class wxWindow;

/// A link of the window whose address the shop has not set: says in a box
/// which setting is missing, in which file, and whom to ask, and logs it.
/// urlType is the setting's type in config.xml ("Register", "Password");
/// text the catalogue's LinkNotSet in the window's language.
void TellLinkNotSet(wxWindow* parent, const wxString& linkLabel, const char* urlType, const wxString& text);

/// The setting of config.xml that holds the address of urlType, as the shop writes it;
/// on Windows with the installer's property that may stand in for it.
wxString AddressSetting(const char* urlType);
