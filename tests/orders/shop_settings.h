// What an order test's pipeline needs: settings that post to a loopback shop,
// no scanner attached, and the parts of a host that every test answers alike.
#pragma once
#include "orders/order_pipeline.h"
#include "scanner/scanner_library.h"
#include "scanner/scanner_port.h"
#include "storage/app_settings.h"
#include "tests/upload/loopback_servers.h"
#include <functional>
#include <memory>
#include <vector>

struct ShopSettings
{
    explicit ShopSettings(const RecordingServer& shop) : settings(false)
    {
        settings.service.webserviceUrl = shop.Url("/api/orders");
    }
    AppSettings settings;
    std::unique_ptr<ScannerLibrary> library;
    std::function<int(std::vector<ScannerPort>&)> findPorts = [](std::vector<ScannerPort>& ports) {
        ports.clear();
        return 0;
    };
};

/// A host that logs in as "anna" with "pw", shows nothing and names each text
/// by its key; the questions, and what a test watches, are each test's own.
class QuietOrderHost : public OrderHost
{
public:
    void ShowScannerPort(const wxString&) override {}
    void TakeAccount(wxString& username, wxString& password) override
    {
        username = "anna";
        password = "pw";
    }
    void ReportUpload(int, const wxString&, const wxString&) override {}
    void OrdersChanged() override {}
    void Warn(const wxString&) override {}
    wxString Text(const char* key) const override { return key; }
    bool Ending() const override { return false; }
};
