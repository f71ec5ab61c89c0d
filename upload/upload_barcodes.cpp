#include "upload/upload_barcodes.h"
#include <curl/curl.h>
#include <memory>
#include <new>
#include <wx/log.h>

namespace
{

/// The reply body, kept only while it stays under the limit.
struct ReplyBuffer
{
    std::string bytes;
    std::size_t limit = 0;
    bool cutOff = false;
};

size_t CollectReply(char* data, size_t itemSize, size_t itemCount, void* userData)
{
    auto* reply = static_cast<ReplyBuffer*>(userData);
    const size_t count = itemSize * itemCount;
    // Returning less than count makes libcurl abort the transfer instead of us ending the program.
    if (count > reply->limit - reply->bytes.size())
    {
        reply->cutOff = true;
        return 0;
    }
    try
    {
        reply->bytes.append(data, count);
    }
    catch (const std::bad_alloc&)
    {
        reply->cutOff = true;
        return 0;
    }
    return count;
}

void InitialiseCurlOnce()
{
    // Never undone: libcurl's global state lives as long as the program.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_ALL);
    (void)initialised;
}

/// The body holds the clear password: wipe it before the memory goes back.
void Wipe(std::string& secret)
{
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

struct CurlCleanup
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget)
{
    return UploadBarcodes(login, password, records, service, redirectTarget, UploadLimits());
}

int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget, const UploadLimits& limits)
{
    InitialiseCurlOnce();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
    {
        wxLogWarning("Upload: the HTTP library could not start a transfer.");
        return 0;
    }
    CURL* handle = curl.get();

    std::string body = BuildRequestBody(login, password, records);
    const std::string url(service.webserviceUrl.utf8_str());
    ReplyBuffer reply;
    reply.limit = limits.maxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CollectReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The password goes in the body: only the web protocols, and never on to another address.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // A silent server must not freeze the window for ever.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(handle);
    Wipe(body);

    // Read whatever the outcome: a transfer that broke off after the status line still has one.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    if (result != CURLE_OK)
    {
        if (reply.cutOff)
            wxLogWarning("Upload to %s: the reply was longer than %lu bytes and was not read.", url,
                         static_cast<unsigned long>(limits.maxReplyBytes));
        else
            wxLogWarning("Upload to %s failed: %s", url, errorText[0] ? errorText : curl_easy_strerror(result));
    }
    else if (!ReadRedirectTarget(reply.bytes, redirectTarget) && !reply.bytes.empty())
    {
        wxLogMessage("Upload to %s: the reply (status %ld) is not XML; the order page stays.", url, status);
    }
    return static_cast<int>(status);
}
