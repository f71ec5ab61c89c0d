#pragma once
// A small HTTP client for the demo shop's tests; no proxy, short time-outs.
#include <string>

struct ShopReply
{
    long status = 0; ///< 0 when no answer came
    std::string body;
};

/// GET, or POST when body is given, with a short time-out and no proxy.
ShopReply Fetch(const std::string& url, const std::string* body = nullptr,
                const std::string& contentType = "application/x-www-form-urlencoded");

/// The text between <redirecturl> and </redirecturl>; empty when there is none.
std::string RedirectUrl(const std::string& reply);

/// A fresh folder under the system's temporary folder.
std::string MakeScratchFolder();
