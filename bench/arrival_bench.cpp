// A scanner with 1000 barcodes arrives: from the port notification to the
// browser launch in the real window, next to the upload of the same barcodes
// alone. Runs under Xvfb with the simulated scanner library beside it.
//   bench_arrival [--runs N]
#include "tests/support/window_app.h"
#include "bench/bench_support.h"
#include "ui/browser_launcher.h"
#include "ui/lumitra_frm.h"
#include "upload/upload_barcodes.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <stdexcept>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

namespace {
using Clock = std::chrono::steady_clock;

const int kCount = 1000;
const char* const kPort = "/dev/ttyACM0";
std::string shopOrders;
std::string simFile;
std::string dataHome;
CLumitraFrm* frame = nullptr;


// A message box would wait for a click for ever: fail loudly instead.
void ThrowingAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                           const wxString& msg)
{
    throw std::runtime_error((file + wxString::Format(":%d ", line) + func + ": " + cond + " " + msg).ToStdString());
}

/// The simulated scanner's memory: 1000 barcodes with time stamps.
std::string ScannerMemory()
{
    std::string text = "text-flag 1\ntime-stamp-flag 1\n";
    for (const BarcodeRecord& record : MakeRecords(kCount)) text += "barcode " + record.time + " " + record.data + "\n";
    return text;
}

/// One arrival of a full scanner, from the notification to the browser launch.
double ArrivalToBrowser(const std::string& memory, bool& failed)
{
    Clock::time_point launched;
    wxString launchedUrl;
    SetBrowserLauncherForTesting([&](const wxString& url) {
        launched = Clock::now();
        launchedUrl = url;
    });
    // untimed: the scanner is full again (the cycle clears it) and today's
    // history file is gone, so each cycle is the day's first
    std::ofstream(simFile, std::ios::binary | std::ios::trunc) << memory;
    wxFileName::Rmdir(dataHome + "/Korvel scanner/history", wxPATH_RMDIR_RECURSIVE);
    frame->lastArrivedPort.clear();

    const Clock::time_point start = Clock::now();
    frame->OnPortEvent(PortEvent::Arrival, kPort);
    SetBrowserLauncherForTesting({});
    if (!launchedUrl.StartsWith("http://127.0.0.1")) {
        failed = true;
        return -1;
    }
    return std::chrono::duration<double, std::milli>(launched - start).count();
}

double UploadAlone(const BarcodeList& records, bool& failed)
{
    ServiceConfig service;
    service.webserviceUrl = shopOrders;
    wxString target;
    int code = 0;
    const double ms = TimeMs([&] { code = UploadBarcodes("demo", "demo123", records, service, target); });
    failed |= code != 200;
    return code == 200 ? ms : -1;
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    TempFolder temp("arrival");
    dataHome = temp.Path() + "/data";
    const std::string simFolder = temp.Path() + "/sim";
    wxFileName::Mkdir(simFolder, 0700, wxPATH_MKDIR_FULL);
    simFile = simFolder + "/ttyACM0.scanner";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("KORVEL_SCANNER_SIM_DIR", simFolder.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);

    // once per program, as in the real one; not part of any measured cycle
    curl_global_init(CURL_GLOBAL_ALL);
    DemoShop shop(KORVEL_DEMO_SHOP);
    if (shop.Address().empty()) {
        std::fprintf(stderr, "bench_arrival: the demo shop did not start\n");
        return 1;
    }
    shopOrders = shop.Address() + "/api/orders";

    wxApp::SetInstance(new WindowApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "bench_arrival: no display (run under xvfb-run)\n");
        return 1;
    }
    wxSetAssertHandler(ThrowingAssertHandler);

    frame = new CLumitraFrm("Korvel Scanner");
    frame->findScannerPorts = [](std::vector<ScannerPort>& ports) {
        ports.assign(1, ScannerPort{0, kPort});
        return 1;
    };
    frame->settings.service.webserviceUrl = shopOrders;
    frame->BuildContents();  // as a window shown once; its fields carry the account
    frame->pUnameText->ChangeValue("demo");
    frame->pPasswdText->ChangeValue("demo123");
    if (frame->settings.service.deviceClean != "1")
        std::fprintf(stderr, "bench_arrival: the configuration does not clear the scanner\n");

    const std::string memory = ScannerMemory();
    const BarcodeList records = MakeRecords(kCount);
    bool failed = false;
    const Pairs pairs = Interleave(
        runs, [&] { return ArrivalToBrowser(memory, failed); }, [&] { return UploadAlone(records, failed); });
    PrintRow("Arrival to browser, 1000 barcodes", pairs, "ms", "UploadBarcodes alone, same barcodes");
    if (failed)
        std::fprintf(stderr, "bench_arrival: a cycle did not open the order page or the shop refused\n");

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
