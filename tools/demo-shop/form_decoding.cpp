/*
 * Turns the raw body of a posted order into an OrderForm. DecodeForm cuts the body into pairs and
 * decodes each half, ReadOrderForm sorts the known names into fields, and CountMatches later
 * compares the announced count with the barcodes received.
 */
#include "tools/demo-shop/form_decoding.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DecodeComponent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Decoded output is not scanned again: "a%2Bb+c" gives "a+b c", and "%2541" gives
            // "%41".
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0
                   && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // An empty body or a trailing '&' gives an empty last piece, which is skipped; end + 1 then
    // passes the size and ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string piece = body.substr(start, end - start);
        if (!piece.empty()) {
            // The cuts come before decoding, so an encoded '&' or '=' stays inside its value. Only
            // the first '=' splits: "a=b=c" is "a" with "b=c".
            const size_t eq = piece.find('=');
            if (eq == std::string::npos)
                fields.emplace_back(DecodeComponent(piece), std::string());
            else
                fields.emplace_back(DecodeComponent(piece.substr(0, eq)),
                                    DecodeComponent(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

OrderForm ReadOrderForm(const std::string& body)
{
    OrderForm form;
    // Names are compared after decoding, so "barcodes%5B%5D" also matches. Unknown names are
    // ignored.
    for (auto& [name, value] : DecodeForm(body)) {
        if (name == "login") {
            form.login = std::move(value);
            form.hasLogin = true;
        } else if (name == "password") {
            form.password = std::move(value);
            form.hasPassword = true;
        } else if (name == "barcode_number") {
            form.barcodeNumber = std::move(value);
        } else if (name == "barcodes[]") {
            form.barcodes.push_back(std::move(value));
        }
    }
    return form;
}

bool CountMatches(const OrderForm& form)
{
    // Compared as text: for three barcodes "3" matches, but "03" does not. A missing count fails
    // even with no barcodes, which need "0".
    return form.barcodeNumber == std::to_string(form.barcodes.size());
}
