#pragma once
// The application as the program sets itself up, for the tests and benchmarks that
// drive real windows.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

/// The application as the program sets itself up (name, folders, image
/// handlers), for the tests and benchmarks that drive real windows.
class WindowApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetAppName("Korvel scanner");
        wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxICOHandler);
        // a logged error would otherwise open a modal box at idle time, in the middle of a test or a measurement
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
};
