// Renders the main window in one language into a PNG file:
//   ui_screenshots <language name> <output.png>   (under an X display, e.g. xvfb-run)
// Uses the config/ folder beside this program and a throw-away user folder.
// One window per process: a second window after the first is gone never maps.
#include "storage/preferences_file.h"
#include "ui/lumitra_frm.h"
#include <cstdlib>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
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

bool Render(const wxString& language, const wxString& path)
{
    UserPreferences prefs;
    prefs.language = language;
    prefs.port = "/dev/ttyACM0";
    prefs.username = "anna";
    if (!WritePreferences(prefs)) return false;
    auto* frame = new CLumitraFrm("Korvel Scanner");
    frame->Show();
    Settle();
    const bool saved = SaveClientArea(frame, path);
    frame->Destroy();
    Settle();
    return saved;
}
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <language name> <output.png>\n", argv[0]);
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

    const bool saved = Render(wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]));
    wxFileName::Rmdir(userData, wxPATH_RMDIR_RECURSIVE);
    wxEntryCleanup();
    return saved ? 0 : 1;
}
