#include "app/lumitra_app.h"
#include "app/app_log.h"
#include "app/instance_lock.h"
#include "support/program_version.h"
#include "ui/lumitra_frm.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

wxIMPLEMENT_APP(CLumitraApp);

CLumitraApp::~CLumitraApp() = default;

bool CLumitraApp::Initialize(int& argc, wxChar** argv)
{
#ifndef __WXMSW__
    // For a shell or a package script: answered before the toolkit opens a
    // display, so it works without one. A Windows program has no console to print to.
    if (argc == 2 && wxString(argv[1]) == "--version") {
        std::printf("korvel-scanner %s\n", ProgramVersion());
        std::fflush(stdout);
        std::exit(ferror(stdout) ? EXIT_FAILURE : EXIT_SUCCESS);
    }
#endif
    // Otherwise the program takes no options, and the toolkit must not take its own
    // either (a --display=... would end the start): only the name goes on.
    int programNameOnly = argc > 0 ? 1 : 0;
    return wxApp::Initialize(programNameOnly, argv);
}

bool CLumitraApp::OnInit()
{
    // The base OnInit is not called: the program takes no command-line options.
    delete wxLog::SetActiveTarget(new AppLog);
    wxLogMessage("Korvel scanner %s (built %s) starting.", ProgramVersion(), ProgramBuildDate());

    // named first: the lock may fall back to the user data folder
    SetAppName("Korvel scanner");
#ifndef __WXMSW__
    // ~/.local/share/Korvel scanner rather than a dot folder in the home folder
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
#endif
    if (AcquireInstanceLock("Korvel scanner") == InstanceLock::HeldByAnother) {
        wxLogError(_("Another program instance is already running, aborting."));
        return false;
    }
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxICOHandler);

    CLumitraFrm* frame = new CLumitraFrm("Korvel Scanner");
    SetTopWindow(frame);
    // Without a notification area the hidden window could never be reached.
    if (!frame->HasTrayIcon())
        frame->Show();
    wxLogMessage("Korvel scanner started.");

    frame->ScanCycle();
#ifdef __GLIBC__
    // Start-up leaves megabytes freed but kept by malloc; the program then idles all day.
    malloc_trim(0);
#endif
    return true;
}
