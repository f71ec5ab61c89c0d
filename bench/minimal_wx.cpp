// The baseline GUI program: creates a hidden frame and ends, or with --stay
// keeps it and sits in the event loop. --wait-tray only waits (up to 10 s)
// until a notification area is on the display: exit status 0 when there is one.
#include <cstdio>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

class MinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        const bool stay = argc > 1 && argv[1] == "--stay";
        if (argc > 1 && argv[1] == "--wait-tray") {
            for (int tries = 0; tries < 200 && !wxTaskBarIcon::IsAvailable(); ++tries) wxMilliSleep(50);
            waitOnly = true;
            exitCode = wxTaskBarIcon::IsAvailable() ? 0 : 1;
            return true;
        }
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Minimal");
        SetTopWindow(frame);
        std::fprintf(stderr, "minimal: frame created\n");
        std::fflush(stderr);
        // the loop runs once, then the last window goes and the program ends
        if (!stay) CallAfter([frame] { frame->Destroy(); });
        return true;
    }
    int OnRun() override { return waitOnly ? exitCode : wxApp::OnRun(); }

private:
    bool waitOnly = false;
    int exitCode = 0;
};

wxIMPLEMENT_APP(MinimalApp);
