/*
 * Builds the shop's XML replies, HTML pages and log lines as strings. Text from outside goes
 * through ShowBytes to become printable ASCII, and then through HtmlEscape for a page or Quoted
 * for the log. Page puts the common frame around a body that its callers have already escaped.
 */
#include "tools/demo-shop/shop_text.h"

#include <cstdio>

std::string ShowBytes(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the cast, bytes of 0x80 and above could be negative and would print as more than
        // two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            // Doubling keeps the result unambiguous: a real byte 0x1D shows as \x1D, while those
            // four characters typed as text show with two backslashes.
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Room for the backslash, the x, two digits and the closing NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Each character is replaced once in a single pass, so the ampersands of the replacements
        // are not escaped again.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

std::string XmlEscape(const std::string& text)
{
    // The named escapes used there are also predefined in XML, and the apostrophe is written as a
    // number, which both understand.
    return HtmlEscape(text);
}

// Escapes the title but inserts body as it is, so callers have to escape any outside text in it.
std::string Page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title)
           + " - Korvel demo shop</title></head>\n<body>\n" + body + "</body></html>\n";
}

const char* const demoNote =
    "<p>This is the Korvel demo shop: it runs on this computer for trying out Korvel Scanner. "
    "It keeps no accounts and sends no mail; sign in with the demo account "
    "<b>demo</b> / <b>demo123</b>.</p>\n";

} // namespace

// An empty argument leaves its element out altogether.
std::string ReplyXml(const std::string& redirectUrl, const std::string& message)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><reply>";
    if (!redirectUrl.empty()) xml += "<redirecturl>" + XmlEscape(redirectUrl) + "</redirecturl>";
    if (!message.empty()) xml += "<message>" + XmlEscape(message) + "</message>";
    return xml + "</reply>";
}

std::string OrderPage(const ShopOrder& order)
{
    const std::string number = std::to_string(order.number);
    std::string body = "<h1>Order " + number + "</h1>\n<p>User <b>"
                       + HtmlEscape(ShowBytes(order.user)) + "</b>, "
                       + std::to_string(order.barcodes.size()) + " barcode(s)";
    if (order.status == 206)
        body += "; partly accepted: the order announced "
                + HtmlEscape(ShowBytes(order.barcodeNumber));
    body += ".</p>\n<ol class=\"barcodes\">\n";
    for (const auto& barcode : order.barcodes)
        body += "<li><code>" + HtmlEscape(ShowBytes(barcode)) + "</code></li>\n";
    return Page("Order " + number, body + "</ol>\n");
}

// The form comes back to the same address by GET, and the route ignores the fields, so submitting
// it just shows this page again.
std::string RegisterPage()
{
    return Page("Register",
                "<h1>Register</h1>\n" + std::string(demoNote)
                    + "<form method=\"get\" action=\"/register\">\n"
                      "<label>User name <input name=\"login\"></label>\n"
                      "<label>E-mail <input name=\"email\" type=\"email\"></label>\n"
                      "<button type=\"submit\">Register</button>\n</form>\n");
}

std::string LostPasswordPage()
{
    return Page("Lost user name or password",
                "<h1>Lost user name or password</h1>\n" + std::string(demoNote)
                    + "<form method=\"get\" action=\"/lost-password\">\n"
                      "<label>E-mail <input name=\"email\" type=\"email\"></label>\n"
                      "<button type=\"submit\">Send me a reminder</button>\n</form>\n");
}

// Takes plain text and escapes it here; text escaped beforehand would show its escapes.
std::string NotFoundPage(const std::string& what)
{
    return Page("Not found", "<h1>Not found</h1>\n<p>" + HtmlEscape(what) + "</p>\n");
}

namespace {

// a quote in a barcode must not end the field early
std::string Quoted(const std::string& bytes)
{
    std::string out = "\"";
    // ShowBytes has already doubled the backslashes, so the one added before a quote stays single.
    // The other way round it would be doubled and the quote would end the field.
    for (const char c : ShowBytes(bytes)) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + '"';
}

} // namespace

// An accepted order gives, for example: order 3: status 206, user "demo", 2 barcode(s),
// barcode_number "3": "A1" "B2". Number 0 marks one that was not stored, and its line starts with
// "refused".
std::string OrderLogLine(const ShopOrder& order)
{
    std::string line = order.number > 0 ? "order " + std::to_string(order.number) : "refused";
    line += ": status " + std::to_string(order.status) + ", user " + Quoted(order.user) + ", "
            + std::to_string(order.barcodes.size()) + " barcode(s), barcode_number "
            + Quoted(order.barcodeNumber) + ":";
    for (const auto& barcode : order.barcodes) line += " " + Quoted(barcode);
    return line;
}
