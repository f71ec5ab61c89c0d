// The baseline tray program: a hidden frame and a tray icon, nothing else
// (--frame-only: no tray icon either). It ends after the first pass of the
// event loop, or with --stay sits in it. --wait-tray
// only waits (up to 10 s) until a notification area is on the display: exit
// status 0 when there is one. Built twice: linked with wx core and base only,
// and with every wx library the program links.
#include <cstdio>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

namespace {
// the program's tray picture is 96 x 96; GTK's work to fit it into the tray
// (fonts included) grows with its size, so the baseline's has the same
wxBitmap TrayPicture()
{
    wxImage picture(96, 96);
    picture.SetRGB(wxRect(0, 0, 96, 96), 0x20, 0x60, 0xC0);
    return wxBitmap(picture);
}
}

class MinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc > 1 && argv[1] == "--wait-tray") {
            for (int tries = 0; tries < 200 && !wxTaskBarIcon::IsAvailable(); ++tries) wxMilliSleep(50);
            waitOnly = true;
            exitCode = wxTaskBarIcon::IsAvailable() ? 0 : 1;
            return true;
        }
        bool stay = false, frameOnly = false;
        for (int i = 1; i < argc; ++i) {
            stay = stay || argv[i] == "--stay";
            frameOnly = frameOnly || argv[i] == "--frame-only";
        }
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Minimal");
        SetTopWindow(frame);
        if (!frameOnly) {
            tray = new wxTaskBarIcon;
            tray->SetIcon(TrayPicture(), "Minimal");
        }
        std::fprintf(stderr, "minimal: frame created\n");
        std::fflush(stderr);
        // the loop runs once, then the last window goes and the program ends
        if (!stay) CallAfter([frame] { frame->Destroy(); });
        return true;
    }
    int OnRun() override { return waitOnly ? exitCode : wxApp::OnRun(); }
    int OnExit() override
    {
        delete tray;
        return wxApp::OnExit();
    }

private:
    wxTaskBarIcon* tray = nullptr;
    bool waitOnly = false;
    int exitCode = 0;
};

wxIMPLEMENT_APP(MinimalApp);
