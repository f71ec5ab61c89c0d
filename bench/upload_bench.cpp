// UploadBarcodes against the demo shop, next to the same body sent by a
// minimal libcurl POST. Interleaved runs, wall-clock time.
//   bench_upload [--runs N]
#include "bench/bench_support.h"
#include "upload/upload_barcodes.h"
#include <cstdio>
#include <curl/curl.h>
#include <cstdlib>
#include <wx/init.h>

namespace {
std::string shopOrders;  // http://127.0.0.1:PORT/api/orders

size_t Collect(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

bool UploadOurs(const BarcodeList& records)
{
    ServiceConfig service;
    service.webserviceUrl = shopOrders;
    wxString target = "http://127.0.0.1/orders/latest";
    return UploadBarcodes("demo", "demo123", records, service, target) == 200;
}

// What any client must do at least: one handle (new per request, as ours), the body, the reply kept.
bool LibcurlPost(const std::string& body)
{
    CURL* curl = curl_easy_init();
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, shopOrders.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return result == CURLE_OK && status == 200;
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    wxInitializer wx;
    curl_global_init(CURL_GLOBAL_ALL);
    DemoShop shop(KORVEL_DEMO_SHOP);
    if (shop.Address().empty()) {
        std::fprintf(stderr, "bench_upload: the demo shop did not start\n");
        return 1;
    }
    shopOrders = shop.Address() + "/api/orders";

    bool failed = false;
    for (const int count : {1, 1000}) {
        const BarcodeList records = MakeRecords(count);
        // the baseline's body is built once, outside the timing; ours builds and encodes it each time
        const std::string body = BuildRequestBody("demo", "demo123", records);
        const int iterations = 20;  // each request takes well under a millisecond
        const Pairs pairs = Interleave(
            runs, [&] { return TimeMs([&] { failed |= !UploadOurs(records); }, iterations); },
            [&] { return TimeMs([&] { failed |= !LibcurlPost(body); }, iterations); });
        PrintRow("Upload, " + std::to_string(count) + (count == 1 ? " barcode" : " barcodes"), pairs, "ms",
                 "libcurl minimal POST of the same body");
    }
    if (failed)
        std::fprintf(stderr, "bench_upload: the shop did not accept an order\n");
    return failed ? 1 : 0;
}
