/*
 * Builds a plain tab-traversable wxPanel that remembers its parent window as pTarget.
 */
#include "ui/custom_bitmap_panel.h"

CCustomBitmapPanel::CCustomBitmapPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"), pTarget(parent)
{
}

CCustomBitmapPanel::~CCustomBitmapPanel() = default;
