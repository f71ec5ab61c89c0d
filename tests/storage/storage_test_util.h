#pragma once
#include <wx/filename.h>
#include <wx/string.h>

/// Makes writing path fail: its temporary sibling is taken by a folder (this
/// stops root too, who ignores permissions) and the folder is made read-only.
inline void BlockWritesTo(const wxString& path)
{
    wxFileName::Mkdir(path + ".tmp", 0700, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(path + ".tmp/keep", 0700, wxPATH_MKDIR_FULL);
}
