/*
 * Turns a login, a password and a list of records into one form body; each text value passes
 * through FormEncode, so an & or = inside it cannot end its field early.
 */
#include "upload/upload_barcodes.h"

namespace
{

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

bool KeptAsIs(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string FormEncode(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // Unsigned, because a negative char would index before hex: byte 0xC3 takes hex[12] and
    // hex[3], giving %C3.
    for (const unsigned char c : bytes)
    {
        if (KeptAsIs(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string BuildRequestBody(const wxString& login, const wxString& password, const BarcodeList& records)
{
    std::string body = "login=" + FormEncode(Utf8(login));
    body += "&password=" + FormEncode(Utf8(password));
    // With no records this is 0 and no barcodes[] field follows.
    body += "&barcode_number=" + std::to_string(records.size());
    for (const BarcodeRecord& record : records)
        body += "&barcodes[]=" + FormEncode(record.data);
    return body;
}
