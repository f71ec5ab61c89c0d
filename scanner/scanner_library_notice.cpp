// The user learns that the scanner cannot be read when it matters: a scanner
// is plugged in. Once per run, so a program left running is not nagging.
#include "scanner/scanner_library.h"
#include "localisation/optional_texts.h"
#include <wx/log.h>

std::string ScannerLibraryMissingNotice(const ScannerLibrary& library)
{
    static bool told = false;
    if (library.IsLoaded())
        return std::string();
    if (told) {
        wxLogMessage("The scanner cannot be read: its library is still missing (see the first note).");
        return std::string();
    }
    told = true;
    const wxString why = wxString::FromUTF8(library.WhyNotLoaded().c_str());
    wxLogMessage("%s", why);
    // the user's words: what to ask for and where it goes; the log keeps every place tried
    wxString shown = why;
    if (!library.WrongFile().empty())
        shown = FillIn(ShownText("ScannerLibraryWrong"), {{"file", wxString::FromUTF8(library.WrongFile().c_str())}});
    else if (!library.LibraryFolder().empty())
        shown = FillIn(ShownText("ScannerLibraryMissing"),
                      {{"library", wxString::FromUTF8(library.LibraryName().c_str())},
                       {"folder", wxString::FromUTF8(library.LibraryFolder().c_str())}});
    return shown.utf8_string();
}
