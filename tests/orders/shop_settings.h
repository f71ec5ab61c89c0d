// What an order test's pipeline needs besides its host: settings that post to a
// loopback shop, and no scanner attached.
#pragma once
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
