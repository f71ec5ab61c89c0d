#include "upload/http_library.h"
#include "upload/upload_barcodes.h"
#include <memory>
#include <regex>
#include <string>
#include <wx/uri.h>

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

namespace {
/// One part of a parsed address; empty when it has none.
std::string UrlPart(const HttpLibrary& curl, CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl.urlGet(url, part, &text, 0) != CURLUE_OK || !text) return std::string();
    std::string value(text);
    curl.free(text);
    return value;
}
}  // namespace

wxString AddressForLog(const wxString& url)
{
    if (url.empty()) return "(no address)";
    wxString whyNot;
    const HttpLibrary* curl = LoadHttpLibrary(whyNot);
    if (!curl) {
        // nothing is posted then; only a plain address without user information is shown
        static const std::regex plain(R"(^(https?://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]+)?(/[^?#@]*)?)([?#][^@]*)?$)",
                                      std::regex::icase);
        std::smatch parts;
        const std::string text(url.utf8_str());
        if (!std::regex_match(text, parts, plain)) return "(an address not shown: libcurl is missing)";
        return wxString::FromUTF8(parts[1].str().c_str());
    }
    // Parsed as the transfer parses it, scheme guessed alike: what the log shows
    // is what the request went to, and the user information, which holds a
    // password, the query and the fragment never reach it.
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl->urlNew(), curl->urlCleanup);
    if (!parsed ||
        curl->urlSet(parsed.get(), CURLUPART_URL, url.utf8_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK)
        return "(an address libcurl cannot read)";
    const std::string port = UrlPart(*curl, parsed.get(), CURLUPART_PORT);
    std::string shown = UrlPart(*curl, parsed.get(), CURLUPART_SCHEME) + "://" +
                        UrlPart(*curl, parsed.get(), CURLUPART_HOST) + (port.empty() ? "" : ":" + port) +
                        UrlPart(*curl, parsed.get(), CURLUPART_PATH);
    wxString text = wxString::FromUTF8(shown.data(), shown.size());
    const size_t longest = 300;
    if (text.length() > longest) text = text.Left(longest) + "...";
    return text;
}

wxString ShopHost(const wxString& webserviceUrl)
{
    return wxURI(webserviceUrl).GetServer();
}
