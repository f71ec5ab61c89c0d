#include "upload/upload_barcodes.h"

bool IsWebAddress(const wxString& url)
{
    // A space or control character has no place in an address and may split a command line.
    for (const wxUniChar c : url)
        if (c.GetValue() <= 0x20 || c.GetValue() == 0x7F) return false;

    wxString rest;
    const wxString lower = url.Lower();
    if (lower.StartsWith("http://"))
        rest = url.Mid(7);
    else if (lower.StartsWith("https://"))
        rest = url.Mid(8);
    else
        return false;

    wxString host = rest.substr(0, rest.find_first_of("/?#"));
    host = host.AfterLast('@');
    if (host.StartsWith("["))  // IPv6 literal: the port follows the bracket
        return host.Find(']') > 1;
    return !host.BeforeFirst(':').empty();
}
