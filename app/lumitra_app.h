#pragma once
#include <wx/app.h>
#include <wx/snglinst.h>

/// The application object: one copy at a time, a hidden window, one scan at start.
class CLumitraApp : public wxApp
{
public:
    ~CLumitraApp() override;
    bool OnInit() override;

private:
    // Never deleted: the lock lasts as long as the process.
    wxSingleInstanceChecker* instanceChecker = nullptr;
};

wxDECLARE_APP(CLumitraApp);
