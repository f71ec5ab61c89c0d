#pragma once
// The order's upload: the form body, the POST through libcurl with its limits, and
// the reply's page. Asks the caller for the account and the shop's address.
#include "scanner/barcode_record.h"
#include "storage/service_config.h"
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

/// How long and how much a transfer may take before it is given up.
struct UploadLimits
{
    long connectTimeoutSeconds = 15;
    long lowSpeedBytesPerSecond = 1;  // slower than this for lowSpeedSeconds ends the transfer
    long lowSpeedSeconds = 30;
    std::size_t maxReplyBytes = 1024 * 1024;  // a longer reply is cut off and not read
};

/// Posts the order; returns the HTTP status, 0 when none came back.
/// redirectTarget is replaced when the reply names a page.
int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget);

/// The same with limits other than the defaults.
int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget, const UploadLimits& limits);

/// True only for an http:// or https:// address with a host and no spaces or control characters:
/// the only kind of page a reply may send the browser to.
bool IsWebAddress(const wxString& url);

/// url as the log shows it: without user information, query or fragment, which
/// may hold secrets, and without control characters. Every logged address goes through here.
wxString AddressForLog(const wxString& url);
