/*
 * Asks the linked libcurl and expat for their own version strings at run time.
 */
#include "support/library_versions.h"
#include <curl/curl.h>
#include <expat.h>

wxString HttpLibraryVersion()
{
    return wxString::FromUTF8(curl_version());
}

wxString XmlLibraryVersion()
{
    return wxString::FromUTF8(XML_ExpatVersion());
}
