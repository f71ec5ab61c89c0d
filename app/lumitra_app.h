#pragma once
#include <wx/app.h>

/// The application object: one copy at a time, a hidden window, one scan at start.
class CLumitraApp : public wxApp
{
public:
    ~CLumitraApp() override;
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
};

wxDECLARE_APP(CLumitraApp);
