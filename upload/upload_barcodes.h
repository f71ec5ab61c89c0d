#pragma once
// The order's upload: the form body, the POST through libcurl with its limits, and
// the reply's page. Asks the caller for the account and the shop's address.
#include "scanner/barcode_record.h"
#include "storage/service_config.h"
#include <atomic>
#include <cstddef>
#include <string>
#include <wx/string.h>

/// The form body: login, password, barcode_number, then barcodes[] in order.
std::string BuildRequestBody(const wxString& login, const wxString& password, const BarcodeList& records);

/// application/x-www-form-urlencoded encoding of raw bytes.
std::string FormEncode(const std::string& bytes);

/// Applies the reply: the last direct redirecturl child of the root wins.
/// Returns false (target untouched) when the body is not XML.
bool ReadRedirectTarget(const std::string& replyBody, wxString& redirectTarget);

/// How long an upload may take from start to end, reply included, however the
/// shop sends it; after that it counts as not reached.
const long kUploadBoundSeconds = 60;

/// How long and how much a transfer may take before it is given up.
struct UploadLimits
{
    long totalSeconds = kUploadBoundSeconds;
    long connectTimeoutSeconds = 15;
    long lowSpeedBytesPerSecond = 1;  // slower than this for lowSpeedSeconds ends the transfer
    long lowSpeedSeconds = 30;
    std::size_t maxReplyBytes = 1024 * 1024;  // a longer reply is cut off and not read
    const std::atomic<bool>* abandon = nullptr;  // once true, the transfer ends as not reached
};

/// libcurl's global set-up, on the calling thread; an upload does it when it
/// was not done. Call it first from the GUI thread when uploads run on another:
/// the set-up must not race the address parsing the GUI does meanwhile.
void PrepareUploads();

/// Posts the order; returns the HTTP status, 0 when none came back or the
/// transfer timed out (a reply never completed leaves the order's fate unknown).
/// redirectTarget is replaced when the reply names a page.
int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget);

/// The same with limits other than the defaults.
int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget, const UploadLimits& limits);

/// True only for an http:// or https:// address with a host and no spaces or control characters:
/// the only kind of page a reply may send the browser to.
bool IsWebAddress(const wxString& url);

/// url as the log shows it: parsed as libcurl parses it, its scheme, host, port
/// and path only (the user information, query and fragment may hold secrets).
/// Every logged address goes through here.
wxString AddressForLog(const wxString& url);

/// The host part of the web service's address, to name the shop to the user;
/// empty when it has none.
wxString ShopHost(const wxString& webserviceUrl);
