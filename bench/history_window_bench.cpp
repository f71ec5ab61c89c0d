// The order history window over 10 000 orders and one of 60 MiB, against the
// same window over an empty history: the time until every row and count is
// listed, and the longest the GUI thread went without handling an event (a
// 5 ms timer's late ticks), both windows watched for at least 6 s; and how long
// closing the window holds the GUI thread while it still lists. Runs under Xvfb.
//   bench_history_window [--runs N]
#include "tests/support/window_app.h"
#include "bench/bench_support.h"
#include "storage/history_file.h"
#include "ui/lumitra_frm.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

namespace {
using Clock = std::chrono::steady_clock;
const int kOrders = 10000;
const double kWatchMs = 6000;  // how long the GUI thread's waits are watched, at least
const long kOrderListId = 7200;  // the history window's list of orders
CLumitraFrm* frame = nullptr;


void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// 10 000 small orders as the program writes them, and one of 60 MiB.
void FillHistory(const std::string& folder)
{
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Barcodes order=\"";
    for (int i = 0; i < kOrders; ++i) {
        std::string bytes = head + "bench-" + std::to_string(i) + "\" recorded=\"2026-12-16T09:00:00\" outcome=\"" +
                            (i % 3 ? "200" : "0") + "\">\n";
        for (int j = 0; j < 20; ++j) bytes += "  <Barcode time=\"16/12/26 08:55:12\" data=\"400638133393" + std::to_string(j % 10) + "\"/>\n";
        WriteFile(folder + "/" + std::to_string(i % 28 + 1) + "_" + std::to_string(i / 28 % 12 + 1) + "_" +
                      std::to_string(2000 + i / 336) + ".xml",
                  bytes + "</Barcodes>\n");
    }
    std::string big = head + "bench-big\" recorded=\"2026-12-16T10:00:00\" outcome=\"unsent\">\n";
    const std::string line = "  <Barcode time=\"\" data=\"" + std::string(640, '7') + "\"/>\n";
    while (big.size() < 60u * 1024 * 1024) big += line;
    WriteFile(folder + "/16_12_2031.xml", big + "</Barcodes>\n");
}

/// Opens the window and runs the loop until every row and count is there.
double OpenUntilListed(unsigned rows, double& longestWait, bool& failed)
{
    const Clock::time_point start = Clock::now();
    frame->OpenOrderHistory();
    wxWindow* window = nullptr;  // the one of an earlier run may still wait for its deletion
    for (wxWindow* top : wxTopLevelWindows)
        if (top->GetName() == "orderHistory" && !top->IsBeingDeleted()) window = top;
    auto* list = window ? dynamic_cast<wxDataViewCtrl*>(window->FindWindow(kOrderListId)) : nullptr;
    auto* model = list ? dynamic_cast<wxDataViewVirtualListModel*>(list->GetModel()) : nullptr;
    if (!model) {
        failed = true;
        return -1;
    }
    wxGUIEventLoop loop;
    Clock::time_point last = Clock::now();
    double longest = 0;
    double done = -1;
    wxTimer tick;
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count() - 5);
        last = now;
        bool listed = model->GetCount() == rows;
        if (listed && rows > 0) {
            wxVariant count;
            model->GetValueByRow(count, rows - 1, 1);
            listed = count.GetString() != "...";
        }
        const double elapsed = std::chrono::duration<double, std::milli>(now - start).count();
        if (listed && done < 0) done = elapsed;
        // both windows are watched as long, so that the machine's own stalls hit both alike
        if ((done >= 0 && elapsed >= kWatchMs) || elapsed > 120000) {
            failed = failed || !listed;
            if (done < 0) done = elapsed;
            loop.Exit();
        }
    });
    tick.Start(5);
    loop.Run();
    tick.Stop();
    delete window;  // at once: the next run must open a window of its own
    longestWait = longest;
    return done;
}
/// Opens the window and closes it at once, while it still lists: the time the close holds the GUI thread.
double CloseWhileListing(bool& failed)
{
    frame->OpenOrderHistory();
    wxWindow* window = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (top->GetName() == "orderHistory" && !top->IsBeingDeleted()) window = top;
    if (!window) {
        failed = true;
        return -1;
    }
    const Clock::time_point start = Clock::now();
    delete window;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    TempFolder temp("history-window");
    const std::string dataHome = temp.Path() + "/data";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const std::string history = dataHome + "/Korvel scanner/history";
    const std::string full = dataHome + "/Korvel scanner/history-full";
    FillHistory(full);

    wxApp::SetInstance(new WindowApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "bench_history_window: no display (run under xvfb-run)\n");
        return 1;
    }
    frame = new CLumitraFrm("Korvel Scanner");
    bool failed = false;
    Pairs listed, waits;
    Interleave(
        runs,
        [&] {
            std::rename(full.c_str(), history.c_str());
            double wait = 0;
            const double ms = OpenUntilListed(kOrders + 1, wait, failed);
            std::rename(history.c_str(), full.c_str());
            waits.ours.push_back(wait);
            listed.ours.push_back(ms);
            return ms;
        },
        [&] {
            double wait = 0;
            const double ms = OpenUntilListed(0, wait, failed);
            waits.baseline.push_back(wait);
            listed.baseline.push_back(ms);
            return ms;
        });
    const Pairs closed = Interleave(
        runs,
        [&] {
            std::rename(full.c_str(), history.c_str());
            const double ms = CloseWhileListing(failed);
            std::rename(history.c_str(), full.c_str());
            return ms;
        },
        [&] { return CloseWhileListing(failed); });
    PrintRow("History window listed, 10 000 orders and a 60 MiB one", listed, "ms", "the window, empty history");
    PrintRow("History window closed while it lists", closed, "ms", "the window, empty history");
    PrintRow("Longest GUI wait while it lists (goal: under 50 ms)", waits, "ms", "the window, empty history");
    std::printf("longest GUI waits with the full history (ms):");
    for (double w : waits.ours) std::printf(" %.1f", w);
    std::printf("\n");
    if (failed) std::fprintf(stderr, "bench_history_window: a run did not list every order\n");

    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return failed ? 1 : 0;
}
