#pragma once
#include "scanner/barcode_record.h"
#include "storage/service_config.h"
#include <string>
#include <wx/string.h>

/// The form body: login, password, barcode_number, then barcodes[] in order.
std::string BuildRequestBody(const wxString& login, const wxString& password, const BarcodeList& records);

/// application/x-www-form-urlencoded encoding of raw bytes.
std::string FormEncode(const std::string& bytes);

/// Applies the reply: the last direct redirecturl child of the root wins.
/// Returns false (target untouched) when the body is not XML.
bool ReadRedirectTarget(const std::string& replyBody, wxString& redirectTarget);

/// Posts the order; returns the HTTP status, 0 when none came back.
/// redirectTarget is replaced when the reply names a page.
int UploadBarcodes(const wxString& login, const wxString& password, const BarcodeList& records,
                   const ServiceConfig& service, wxString& redirectTarget);
