#pragma once
#include <wx/string.h>

/// "libcurl 8.14.1", or why it could not be asked (Linux loads it only for an upload).
wxString HttpLibraryVersion();
/// "expat_2.7.1", as the XML library the program reads its files with names itself.
wxString XmlLibraryVersion();
