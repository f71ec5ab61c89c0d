#pragma once
// Stand-in for the main window's header, for the wx-free Windows tests: the
// frame's real window procedure (scanner/frame_device_change_windows.cpp)
// and port reaction (scanner/frame_port_event.cpp) build against it. Only
// the GUI library's frame and the scan cycle are replaced; both record
// what reached them.
#include "scanner/device_arrival.h"
#include <string>
#include <vector>
#include <windows.h>

typedef UINT WXUINT;
typedef WPARAM WXWPARAM;
typedef LPARAM WXLPARAM;
typedef LRESULT WXLRESULT;

class wxString : public std::wstring
{
public:
    wxString() = default;
    wxString(const std::wstring& text) : std::wstring(text) {}
    std::wstring ToStdWstring() const { return *this; }
};

/// What reached the scan cycle and the base class, in order.
struct FrameTrace {
    std::vector<std::string> calls;
};

class wxFrame
{
public:
    virtual ~wxFrame() = default;
    /// The GUI library's window procedure: records the message and answers
    /// with a value the caller can recognise.
    virtual WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam);

    FrameTrace trace;
    WXLRESULT baseResult = 0;
};

class CLumitraFrm : public wxFrame
{
public:
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
    void OnPortEvent(PortEvent event, const wxString& port);
    void ScanCycle();

    wxString lastArrivedPort;
};
