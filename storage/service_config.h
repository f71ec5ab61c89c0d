#pragma once
// The shop's deployment data as config.xml holds it. Plain data; asks nothing
// of others.
#include <wx/string.h>

/// Deployment data from config.xml: where the shop's services are.
struct ServiceConfig
{
    wxString webserviceUrl;
    wxString registerUrl;
    wxString lostPasswordUrl;
    wxString redirectUrl;
    wxString deviceClean;  // only the exact text "1" clears the scanner
};
