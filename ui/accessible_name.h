#pragma once
#include <wx/string.h>

class wxWindow;

/// The name a screen reader announces for control, where its label alone would
/// not tell it apart (two "Save" buttons) or it has no label (a list).
void SetAccessibleName(wxWindow* control, const wxString& name);

/// Tells a screen reader that window, one of wx's own dialogs, is a dialog:
/// the toolkit announces every window it did not make itself as a frame.
void AnnounceAsDialog(wxWindow* window);
