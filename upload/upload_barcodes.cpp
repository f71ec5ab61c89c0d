#include "upload/upload_barcodes.h"
#include "upload/http_library.h"
#include <memory>
#include <new>
#include <wx/intl.h>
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

void InitialiseCurlOnce(const HttpLibrary& curl)
{
    // Never undone: libcurl's global state lives as long as the program.
    static const CURLcode initialised = curl.globalInit(CURL_GLOBAL_ALL);
    (void)initialised;
}

/// The body holds the clear password: wipe it before the memory goes back.
void Wipe(std::string& secret)
{
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

/// libcurl asks at least once a second: a program that ends does not wait for the shop.
int CheckAbandoned(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(userData)->load() ? 1 : 0;
}

struct CurlCleanup
{
    const HttpLibrary* curl;
    void operator()(CURL* handle) const { curl->easyCleanup(handle); }
};

}  // namespace

void PrepareUploads()
{
    wxString whyNot;
    if (const HttpLibrary* api = LoadHttpLibrary(whyNot)) InitialiseCurlOnce(*api);
}

int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget)
{
    return UploadBarcodes(login, password, records, service, redirectTarget, UploadLimits());
}

int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget, const UploadLimits& limits)
{
    wxString whyNot;
    const HttpLibrary* api = LoadHttpLibrary(whyNot);
    if (!api)
    {
        wxLogError(_("Could not send the order: the HTTP library libcurl could not be loaded (%s). "
                     "Install libcurl (the Debian package libcurl4) and send the order again."),
                   whyNot);
        return 0;
    }
    InitialiseCurlOnce(*api);
    std::unique_ptr<CURL, CurlCleanup> curl(api->easyInit(), CurlCleanup{api});
    if (!curl)
    {
        wxLogWarning("Upload: the HTTP library could not start a transfer.");
        return 0;
    }
    CURL* handle = curl.get();

    std::string body = BuildRequestBody(login, password, records);
    const std::string url(service.webserviceUrl.utf8_str());
    const wxString shown = AddressForLog(service.webserviceUrl);  // the log never holds its login or query
    ReplyBuffer reply;
    reply.limit = limits.maxReplyBytes;
    char errorText[CURL_ERROR_SIZE] = "";

    api->easySetopt(handle, CURLOPT_POST, 1L);
    api->easySetopt(handle, CURLOPT_WRITEFUNCTION, &CollectReply);
    api->easySetopt(handle, CURLOPT_WRITEDATA, &reply);
    api->easySetopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    api->easySetopt(handle, CURLOPT_POSTFIELDS, body.data());
    api->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    api->easySetopt(handle, CURLOPT_URL, url.c_str());
    // The password goes in the body: only the web protocols, and never on to another address.
    api->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // A silent server must not freeze the window for ever.
    api->easySetopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    api->easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    api->easySetopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // A shop that trickles its reply a byte at a time passes the low-speed
    // check for days: the whole transfer has a bound of its own.
    api->easySetopt(handle, CURLOPT_TIMEOUT, limits.totalSeconds);
    api->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (limits.abandon)
    {
        api->easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckAbandoned);
        api->easySetopt(handle, CURLOPT_XFERINFODATA, limits.abandon);
        api->easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    api->easySetopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = api->easyPerform(handle);
    // The bound, the connect limit or a reply that stalled: whatever status
    // came first, the shop's answer was never complete.
    const bool outlasted = result == CURLE_OPERATION_TIMEDOUT;
    Wipe(body);

    // Read whatever the outcome: a transfer that broke off after the status line still has one.
    long status = 0;
    api->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);

    if (result == CURLE_ABORTED_BY_CALLBACK)
    {
        wxLogWarning("Upload to %s was given up: the program ends.", shown);
        return 0;
    }
    if (outlasted)
    {
        // whatever status came first, the order's fate is unknown: not reached, so it is kept to send again
        wxLogWarning("Upload to %s gave up (status %ld so far): %s", shown, status,
                     errorText[0] ? errorText : api->easyStrerror(result));
        return 0;
    }
    if (result != CURLE_OK)
    {
        if (reply.cutOff)
            wxLogWarning("Upload to %s: the reply was longer than %lu bytes and was not read.", shown,
                         static_cast<unsigned long>(limits.maxReplyBytes));
        else
            wxLogWarning("Upload to %s failed: %s", shown, errorText[0] ? errorText : api->easyStrerror(result));
    }
    else if (!ReadRedirectTarget(reply.bytes, redirectTarget) && !reply.bytes.empty())
    {
        wxLogMessage("Upload to %s: the reply (status %ld) is not XML; the order page stays.", shown, status);
    }
    return static_cast<int>(status);
}
