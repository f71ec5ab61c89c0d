#pragma once
#include <wx/iconbndl.h>

/// The icons of every window and box that has none of its own: boxes shown
/// while the main window is hidden have no parent to take one from.
void SetDefaultWindowIcons(const wxIconBundle& icons);
