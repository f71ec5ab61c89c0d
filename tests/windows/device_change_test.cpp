// Port notifications sent as real WM_DEVICECHANGE messages to a message-only
// window whose window procedure decides as the main window's does.
#include "scanner/device_arrival.h"
#include "scanner/device_change_windows.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <dbt.h>
#include <vector>

namespace {
struct Watcher {
    std::wstring lastArrivedPort;
    int scans = 0;
};

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* watcher = reinterpret_cast<Watcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PortEvent event;
    std::wstring rest;
    if (watcher && DecodeDeviceChange(message, wParam, lParam, event, rest) &&
        PortEventStartsScan(event, rest, watcher->lastArrivedPort))
        ++watcher->scans;
    return DefWindowProcW(window, message, wParam, lParam);
}

class MessageOnlyWindow
{
public:
    explicit MessageOnlyWindow(Watcher& watcher)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WatcherProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KorvelDeviceChangeTest";
        RegisterClassW(&windowClass);
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&watcher));
    }
    ~MessageOnlyWindow() { DestroyWindow(handle); }
    HWND handle = nullptr;
};

/// A DEV_BROADCAST_PORT_W as Windows builds it; nameRoom shortens the
/// record's declared size to cut the name.
std::vector<unsigned char> PortRecord(const std::wstring& name, DWORD deviceType = DBT_DEVTYP_PORT,
                                      size_t nameRoom = std::wstring::npos)
{
    const size_t room = nameRoom == std::wstring::npos ? name.size() + 1 : nameRoom;
    std::vector<unsigned char> record(offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + (name.size() + 1) * sizeof(wchar_t));
    auto* port = reinterpret_cast<DEV_BROADCAST_PORT_W*>(record.data());
    port->dbcp_size = static_cast<DWORD>(offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + room * sizeof(wchar_t));
    port->dbcp_devicetype = deviceType;
    std::copy(name.begin(), name.end(), port->dbcp_name);
    return record;
}

TEST(DeviceChange, ScansForArrivalsAndForRemovalOfTheLastArrival)
{
    struct Step {
        const char* what;
        UINT message;
        WPARAM event;
        std::vector<unsigned char> record;
        bool scans;
        std::wstring lastArrivedPort;  // after the step
    };
    const Step steps[] = {
        {"COM9 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM9"), true, L"9"},
        {"COM5 goes away", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM5"), false, L"9"},
        {"COM9 goes away", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM9"), true, L"9"},
        {"com5 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"com5"), false, L"9"},
        {"LPT1 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"LPT1"), false, L"9"},
        {"COM12 arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM12"), true, L"12"},
        {"COM9 goes away again", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, PortRecord(L"COM9"), false, L"12"},
        {"a volume arrives", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM3", DBT_DEVTYP_VOLUME), false,
         L"12"},
        {"COM3 asks to be removed", WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, PortRecord(L"COM3"), false, L"12"},
        {"another message with a port", WM_USER, DBT_DEVICEARRIVAL, PortRecord(L"COM3"), false, L"12"},
        {"name cut by the record's size", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, PortRecord(L"COM34", DBT_DEVTYP_PORT, 4),
         true, L"3"},
    };
    Watcher watcher;
    MessageOnlyWindow window(watcher);
    ASSERT_NE(nullptr, window.handle);
    for (const Step& step : steps) {
        const int scansBefore = watcher.scans;
        SendMessageW(window.handle, step.message, step.event, reinterpret_cast<LPARAM>(step.record.data()));
        EXPECT_EQ(step.scans, watcher.scans == scansBefore + 1) << step.what;
        EXPECT_EQ(step.lastArrivedPort, watcher.lastArrivedPort) << step.what;
    }
}

TEST(DeviceChange, NodesChangedWithoutRecordIsIgnored)
{
    Watcher watcher;
    MessageOnlyWindow window(watcher);
    SendMessageW(window.handle, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    SendMessageW(window.handle, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(0, watcher.scans);
}
}
