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

wxString AddressForLog(const wxString& url)
{
    // the query and the fragment may carry keys and session tokens
    wxString shown = url.substr(0, url.find_first_of("?#"));
    const size_t slashes = shown.find("//");
    if (slashes != wxString::npos) {
        const size_t authority = slashes + 2;
        const size_t pathStart = shown.find('/', authority);
        const size_t at = shown.substr(authority, pathStart == wxString::npos ? wxString::npos : pathStart - authority)
                              .rfind('@');
        if (at != wxString::npos)
            shown.erase(authority, at + 1);
    }
    // an address from a file or a reply must not start a line of its own in the log
    for (wxString::iterator c = shown.begin(); c != shown.end(); ++c)
        if ((*c).GetValue() < 0x20 || (*c).GetValue() == 0x7F) *c = '?';
    const size_t longest = 300;
    if (shown.length() > longest)
        shown = shown.Left(longest) + "...";
    return shown.empty() ? wxString("(no address)") : shown;
}
