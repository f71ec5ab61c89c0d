// Renders the main window (or, with --history, the order history window with a
// few sample orders; --empty-history, with none; --support, the support
// information after them) in one language into a PNG file:
//   ui_screenshots [--history|--empty-history|--support] <language name> <output.png>   (under an X display)
// Uses the config/ folder beside this program and a throw-away user folder.
// One window per process: a second window after the first is gone never maps.
#include "storage/history_file.h"
#include "storage/order_history.h"
#include "storage/preferences_file.h"
#include "ui/lumitra_frm.h"
#include <cstdlib>
#include <string>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {
void Settle()
{
    for (int round = 0; round < 10; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(20);
    }
}

bool SaveClientArea(wxWindow* window, const wxString& path)
{
    const wxSize size = window->GetClientSize();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    wxBitmap shot(size);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    }
    return shot.SaveFile(path, wxBITMAP_TYPE_PNG);
}

/// Three orders of one day: sent, refused, not reached.
bool WriteSampleOrders(UserPreferences& prefs)
{
    const struct { int hour; int code; BarcodeList records; } orders[] = {
        {9, 200, {{"16/12/26 08:55:12", "4006381333931"}, {"16/12/26 08:55:40", "5012345678900"}}},
        {11, 401, {{"16/12/26 10:58:03", "8712345678906"}}},
        {14, 0, {{"16/12/26 13:40:21", "4711"}, {"16/12/26 13:40:29", "4712"}, {"16/12/26 13:41:02", "4713"}}},
    };
    for (const auto& order : orders) {
        const wxDateTime at(16, wxDateTime::Dec, 2026, order.hour, 0, 0);
        wxString id;
        if (!WriteHistoryAt(prefs, order.records, at, &id) || !RecordOutcome(id, prefs.lastOrder, order.code, at))
            return false;
    }
    return true;
}

bool Render(const wxString& language, const wxString& path, const std::string& mode)
{
    const bool history = mode == "--history" || mode == "--empty-history";
    UserPreferences prefs;
    prefs.language = language;
    prefs.port = "/dev/ttyACM0";
    prefs.username = "anna";
    const bool orders = mode == "--history" || mode == "--support";
    if (!WritePreferences(prefs) || (orders && !WriteSampleOrders(prefs))) return false;
    auto* frame = new CLumitraFrm("Korvel Scanner");
    frame->Show();
    Settle();
    wxWindow* shown = frame;
    if (history) {
        frame->OpenOrderHistory();
        shown = wxWindow::FindWindowByName("orderHistory");
        // the rows and their counts come from threads: wait for the last row's count, up to 10 s
        auto* list = shown ? dynamic_cast<wxDataViewCtrl*>(shown->FindWindow(7200)) : nullptr;
        auto* model = list ? dynamic_cast<wxDataViewVirtualListModel*>(list->GetModel()) : nullptr;
        for (int round = 0; round < 50 && model; ++round) {
            Settle();
            wxVariant count;
            if (!orders) {
                if (model->GetCount() == 0 && round > 5) break;  // the listing has come back empty
                continue;
            }
            if (model->GetCount() == 3) model->GetValueByRow(count, 2, 1);
            if (!count.IsNull() && count.GetString() != "...") break;
        }
        Settle();  // and drawn
    } else if (mode == "--support") {
        frame->OpenSupportInformation();
        shown = wxWindow::FindWindowByName("supportInformation");
        Settle();
    }
    const bool saved = shown && SaveClientArea(shown, path);
    frame->Destroy();
    Settle();
    return saved;
}
}

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    if (argc != 3 && mode != "--history" && mode != "--empty-history" && mode != "--support") {
        fprintf(stderr, "usage: %s [--history|--empty-history|--support] <language name> <output.png>\n", argv[0]);
        return 2;
    }
    char userData[] = "/tmp/korvel-screenshots-XXXXXX";
    if (!mkdtemp(userData)) return 1;
    setenv("XDG_DATA_HOME", userData, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);  // keep the real keyring out of it

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->SetAppName("Korvel scanner");
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxICOHandler);
    delete wxLog::SetActiveTarget(new wxLogStderr);

    const bool saved = Render(wxString::FromUTF8(argv[argc - 2]), wxString::FromUTF8(argv[argc - 1]), mode);
    wxFileName::Rmdir(userData, wxPATH_RMDIR_RECURSIVE);
    wxEntryCleanup();
    return saved ? 0 : 1;
}
