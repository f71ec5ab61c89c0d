#include "ui/accessible_name.h"

void SetAccessibleName(wxWindow*, const wxString&)
{
    // MSAA announces a control's own label; naming beyond it needs wxUSE_ACCESSIBILITY, which this build lacks
}

void AnnounceAsDialog(wxWindow*)
{
    // a wx dialog is a dialog window to Windows already
}
