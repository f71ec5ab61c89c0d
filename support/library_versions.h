#pragma once
// The versions of the HTTP and XML libraries as they report them, for the support
// information; Linux asks the HTTP library it loads for uploads.
#include <wx/string.h>

/// "libcurl 8.14.1", or why it could not be asked (Linux loads it only for an upload).
wxString HttpLibraryVersion();
/// "expat_2.7.1", as the XML library the program reads its files with names itself.
wxString XmlLibraryVersion();
