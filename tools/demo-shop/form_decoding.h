#pragma once
// Decoding a posted order form the way a PHP shop would. Plain functions;
// they ask nothing of others.
#include <string>
#include <utility>
#include <vector>

/// The name/value pairs of an application/x-www-form-urlencoded body, in body
/// order, decoded the way browsers and PHP do: '+' is a space, %XX a byte, and
/// a '%' without two hex digits after it stays as it is. Bytes are kept raw.
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body);

/// The fields of one posted order. A field that was never sent stays empty;
/// when a single-valued field comes twice the last one wins, as in PHP.
struct OrderForm
{
    std::string login;
    std::string password;
    std::string barcodeNumber;
    bool hasLogin = false;
    bool hasPassword = false;
    std::vector<std::string> barcodes;
};

OrderForm ReadOrderForm(const std::string& body);

/// True when the declared count is exactly the number written out in decimal.
bool CountMatches(const OrderForm& form);
