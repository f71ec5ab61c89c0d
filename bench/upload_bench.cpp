// UploadBarcodes against the demo shop, next to the same body sent by a
// minimal libcurl POST and by the curl command.
#include "bench/bench_support.h"
#include "upload/upload_barcodes.h"
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/init.h>

extern char** environ;

namespace {
std::string shopOrders;  // http://127.0.0.1:PORT/api/orders
std::string bodyFolder;

size_t Collect(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

void BM_UploadBarcodes(benchmark::State& state)
{
    const BarcodeList records = MakeRecords(static_cast<int>(state.range(0)));
    ServiceConfig service;
    service.webserviceUrl = shopOrders;
    for (auto _ : state) {
        wxString target = "http://127.0.0.1/orders/latest";
        if (UploadBarcodes("demo", "demo123", records, service, target) != 200) {
            state.SkipWithError("the shop did not accept the order");
            break;
        }
    }
}

// What any client must do at least: one handle, the body, the reply kept.
void BM_LibcurlPost(benchmark::State& state)
{
    const std::string body = BuildRequestBody("demo", "demo123", MakeRecords(static_cast<int>(state.range(0))));
    for (auto _ : state) {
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
        if (result != CURLE_OK || status != 200) {
            state.SkipWithError("the shop did not accept the order");
            break;
        }
    }
}

void BM_CurlCommand(benchmark::State& state)
{
    const std::string file = bodyFolder + "/body-" + std::to_string(state.range(0));
    std::ofstream(file, std::ios::binary)
        << BuildRequestBody("demo", "demo123", MakeRecords(static_cast<int>(state.range(0))));
    const std::string data = "@" + file;
    const char* argv[] = {"curl", "-s", "-o", "/dev/null", "--data-binary", data.c_str(), "--fail",
                          shopOrders.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

BENCHMARK(BM_UploadBarcodes)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibcurlPost)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommand)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    curl_global_init(CURL_GLOBAL_ALL);
    TempFolder temp("upload");
    bodyFolder = temp.Path();
    DemoShop shop(KORVEL_DEMO_SHOP);
    if (shop.Address().empty()) {
        std::fprintf(stderr, "bench_upload: the demo shop did not start\n");
        return 1;
    }
    shopOrders = shop.Address() + "/api/orders";

    MedianCollector collector;
    RunBenchmarks(collector);
    for (const char* n : {"1", "100", "1000"}) {
        const double ours = collector.Seconds(std::string("BM_UploadBarcodes/") + n) * 1e3;
        PrintRow(std::string("Upload ") + n + " barcode(s)", ours,
                 collector.Seconds(std::string("BM_LibcurlPost/") + n) * 1e3, "ms", "libcurl minimal POST");
        PrintRow(std::string("Upload ") + n + " barcode(s)", ours,
                 collector.Seconds(std::string("BM_CurlCommand/") + n) * 1e3, "ms", "curl command, spawned");
    }
    return 0;
}
