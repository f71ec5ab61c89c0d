#pragma once
// The demo shop's texts: replies, pages and log lines, every outside byte made
// safe to show. Plain functions; they ask nothing of others.
#include <string>
#include <vector>

/// Bytes as one safe line of text: printable ASCII stays, a backslash doubles,
/// every other byte (control bytes such as the GS separator, bytes of 0x80 and
/// above) becomes \xNN, so a barcode can never break a log line or a page.
std::string ShowBytes(const std::string& bytes);

/// Escapes the five characters that mean something in HTML.
std::string HtmlEscape(const std::string& text);

/// The web service's reply; without an address for a refused order.
std::string ReplyXml(const std::string& redirectUrl, const std::string& message);

struct ShopOrder
{
    int number = 0;
    int status = 0;
    std::string user;
    std::string barcodeNumber;
    std::vector<std::string> barcodes;
};

std::string OrderPage(const ShopOrder& order);
std::string RegisterPage();
std::string LostPasswordPage();
std::string NotFoundPage(const std::string& what);

/// One line for the console and the orders log; never holds the password.
std::string OrderLogLine(const ShopOrder& order);
