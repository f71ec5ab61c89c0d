#pragma once
#include <wx/panel.h>

class wxBitmap;

/// The two halves of the main window. Behaves exactly as a plain panel; the
/// members are kept so the window's layout code reads as it always has.
class CCustomBitmapPanel : public wxPanel
{
public:
    CCustomBitmapPanel(wxWindow* parent, wxWindowID id);
    ~CCustomBitmapPanel() override;

    wxBitmap* pBitmap = nullptr;  // never set: the panel paints no picture
    wxWindow* pTarget = nullptr;  // the main window
};
