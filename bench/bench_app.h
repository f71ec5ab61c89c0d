#pragma once
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

/// The application as the program sets itself up (name, folders, image
/// handlers), for benchmarks that drive the real window.
class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetAppName("Korvel scanner");
        wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxICOHandler);
        // a logged error must not open a modal box in the middle of a measurement
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
};
