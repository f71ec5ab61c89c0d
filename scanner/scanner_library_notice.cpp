// The user learns that the scanner cannot be read when it matters: a scanner
// is plugged in. Once per run, so a program left running is not nagging.
#include "scanner/scanner_library.h"
#include <wx/log.h>
#include <wx/msgdlg.h>

void TellScannerLibraryMissingOnce(const ScannerLibrary& library)
{
    static bool told = false;
    if (library.IsLoaded())
        return;
    if (told) {
        wxLogMessage("The scanner cannot be read: its library is still missing (see the first note).");
        return;
    }
    told = true;
    const wxString why = wxString::FromUTF8(library.WhyNotLoaded().c_str());
    wxLogMessage("%s", why);
    wxMessageBox(why, "Korvel Scanner", wxOK | wxICON_WARNING);
}
