// Port notifications sent as real WM_DEVICECHANGE messages to a window whose
// procedure hands them to the main window's own MSWWindowProc and port
// reaction, as the GUI library does. The frame's base class and its scan
// cycle are stand-ins (frame_standin/ui/lumitra_frm.h) that record the order
// in which the messages reach them.
#include "frame_standin/ui/lumitra_frm.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdio>
#include <dbt.h>
#include <vector>

// Sends messages to a window that is never shown and compares what reached the scan cycle and the
// base class with the expected order. FrameWindowProc fetches the frame from the window's user
// data and calls MSWWindowProc virtually, so the main window's override runs first and this base
// version after it. Both this method and ScanCycle append to the frame's trace. SendMessageW
// returns only when the message has been handled, so the tests can read the trace straight away.
WXLRESULT wxFrame::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam)
{
    // The longest possible line, with eight and sixteen hex digits, has 41 characters, so 64 is
    // enough.
    char line[64];
    // The record is noted only as present or null, because its address differs from run to run.
    std::snprintf(line, sizeof line, "base %#x %#llx %s", message, static_cast<unsigned long long>(wParam),
                  lParam ? "record" : "null");
    trace.calls.push_back(line);
    // Counting up before returning makes the first answer 1 and each later one different, so a
    // lost or stale answer shows up in the comparison.
    return ++baseResult;
}

void CLumitraFrm::ScanCycle()
{
    trace.calls.push_back("scan");
}

namespace {
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Still null while CreateWindowExW runs, because the pointer is stored only afterwards; the
    // creation messages therefore take the default route and leave no trace.
    auto* frame = reinterpret_cast<wxFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!frame)
        return DefWindowProcW(window, message, wParam, lParam);
    return frame->MSWWindowProc(message, wParam, lParam);
}

class FrameWindow
{
public:
    FrameWindow()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = FrameWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KorvelFrameStandIn";
        // A second FrameWindow in the same process finds the class already registered. This call
        // then fails and the earlier registration serves.
        RegisterClassW(&windowClass);
        // A message-only window gets no broadcasts, so real device changes on the machine cannot
        // add lines to the trace.
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        // Converted to wxFrame* first, because FrameWindowProc casts the number back to exactly
        // that type.
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<wxFrame*>(&frame)));
    }
    ~FrameWindow()
    {
        // Cleared before the window goes, so the messages sent by DestroyWindow no longer reach
        // the frame.
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
    }
    CLumitraFrm frame;
    HWND handle = nullptr;
};

/// A DEV_BROADCAST_PORT_W as Windows builds it; nameRoom shortens the
/// record's declared size to cut the name.
std::vector<unsigned char> PortRecord(const std::wstring& name, DWORD deviceType = DBT_DEVTYP_PORT,
                                      size_t nameRoom = std::wstring::npos)
{
    // By default the room covers the name and its terminator, 5 characters for COM9. With COM34
    // and a room of 4 the declared size ends after "COM3", without a terminator.
    const size_t room = nameRoom == std::wstring::npos ? name.size() + 1 : nameRoom;
    // The buffer holds the full name and a zero whatever size is declared, so code that ignored
    // dbcp_size would read COM34 and fail the last step.
    std::vector<unsigned char> record(offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + (name.size() + 1) * sizeof(wchar_t));
    auto* port = reinterpret_cast<DEV_BROADCAST_PORT_W*>(record.data());
    port->dbcp_size = static_cast<DWORD>(offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + room * sizeof(wchar_t));
    port->dbcp_devicetype = deviceType;
    std::copy(name.begin(), name.end(), port->dbcp_name);
    return record;
}

TEST(DeviceChange, FrameScansForArrivalsAndForRemovalOfTheLastArrivalThenPassesTheMessageOn)
{
    const std::string arrival = "base 0x219 0x8000 record";
    const std::string removal = "base 0x219 0x8004 record";
    struct Step {
        const char* what;
        UINT message;
        WPARAM event;
        std::vector<unsigned char> record;
        std::vector<std::string> calls;
        std::wstring lastArrivedPort;  // after the step
    };
    // The steps share one frame, so their order matters. COM9's removal causes a scan while "9" is
    // the last arrival, but no longer does once COM12 has replaced it. Steps that cause no scan
    // must leave the remembered port as it was.
    const Step steps[] = {
        {"COM9 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM9"), {"scan", arrival}, L"9"},
        {"COM5 goes away", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM5"), {removal}, L"9"},
        {"COM9 goes away", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM9"), {"scan", removal}, L"9"},
        {"com5 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"com5"), {arrival}, L"9"},
        {"LPT1 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"LPT1"), {arrival}, L"9"},
        {"COM12 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM12"), {"scan", arrival}, L"12"},
        {"COM9 goes away again", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM9"), {removal}, L"12"},
        {"a volume arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM3", DBT_DEVTYP_VOLUME), {arrival},
         L"12"},
        {"COM3 asks to be removed", WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, PortRecord(L"COM3"),
         {"base 0x219 0x8001 record"}, L"12"},
        {"another message with a port", WM_USER, DBT_DEVICEARRIVAL, PortRecord(L"COM3"),
         {"base 0x400 0x8000 record"}, L"12"},
        {"name cut by the record's size", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM34", DBT_DEVTYP_PORT, 4),
         {"scan", arrival}, L"3"},
    };
    FrameWindow window;
    ASSERT_NE(nullptr, window.handle);
    CLumitraFrm& frame = window.frame;
    for (const Step& step : steps) {
        frame.trace.calls.clear();
        const LRESULT result =
            SendMessageW(window.handle, step.message, step.event, reinterpret_cast<LPARAM>(step.record.data()));
        EXPECT_EQ(step.calls, frame.trace.calls) << step.what;
        EXPECT_EQ(frame.baseResult, result) << step.what << ": the base class's answer";
        EXPECT_EQ(step.lastArrivedPort, frame.lastArrivedPort.ToStdWstring()) << step.what;
    }
}

TEST(DeviceChange, NotificationsWithoutRecordOnlyReachTheBaseClass)
{
    FrameWindow window;
    SendMessageW(window.handle, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    // An arrival whose record pointer is null: the port reaction must not run, and the base class
    // must still get the message.
    SendMessageW(window.handle, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    const std::vector<std::string> expected = {"base 0x219 0x7 null", "base 0x219 0x8000 null"};
    EXPECT_EQ(expected, window.frame.trace.calls);
}
}
