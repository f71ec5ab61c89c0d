/*
 * Sends one blocking HTTP request per call with libcurl and takes what a test needs out of the
 * answer. Fetch sets up and frees its own handle, Collect appends each piece of the answer to the
 * reply's body, and RedirectUrl picks the address out of such a body. A failed transfer raises no
 * error: when no answer came, the status stays 0.
 */
#include "shop_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

} // namespace

ShopReply Fetch(const std::string& url, const std::string* body, const std::string& contentType)
{
    ShopReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        // The explicit size lets a body with zero bytes go out whole. libcurl does not copy the
        // data, so body must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return reply;
}

std::string RedirectUrl(const std::string& reply)
{
    const std::string open = "<redirecturl>";
    const size_t start = reply.find(open);
    if (start == std::string::npos) return {};
    const size_t end = reply.find("</redirecturl>", start);
    return reply.substr(start + open.size(), end - start - open.size());
}

std::string MakeScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-demo-shop-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}
