// Smoke check of the Windows program under wine: starts it, waits for its
// main window, checks that the window is hidden and that the first scan found
// no scanner, then closes it the way the close box would (WM_CLOSE to the
// main window) or, with "all", as taskkill /im does (WM_CLOSE to every
// top-level window, the tray icon's hidden one first).
//
//   smoke_launcher.exe <program.exe> <time-out in ms> [all]
// Exit code 0 when every check passed; the reasons are printed.
#include "../program_windows.h"
#include <cwchar>

using namespace program_windows;

namespace {
const int kSaveSettingsButtonId = 7022;
const wchar_t kNoPort[] = L"NO COM port selected";
}

int wmain(int argc, wchar_t** argv)
{
    const bool closeAll = argc == 4 && std::wstring(argv[3]) == L"all";
    if (argc != 3 && !closeAll) {
        std::fwprintf(stderr, L"usage: smoke_launcher <program.exe> <time-out in ms> [all]\n");
        return 2;
    }
    const DWORD timeout = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const DWORD started = GetTickCount();
    if (!CreateProcessW(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::wprintf(L"FAIL: cannot start %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    WaitForInputIdle(process.hProcess, timeout);

    Found found;
    while (GetTickCount() - started < timeout) {
        found = Look(process);
        if (!found.dialogs.empty() || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        // The first scan runs before the event loop. A window never shown builds
        // its controls only when a scan finds a scanner, so without one there is
        // no field to fill: the window at an idle event loop means it ended.
        if (found.frame && (!FieldText(found.frame, kComPortTextId).empty() || !Child(found.frame, kComPortTextId)))
            break;
        Sleep(100);
    }
    std::wprintf(L"started in %lu ms\n", GetTickCount() - started);

    if (!found.dialogs.empty())
        return Fail(process, found, L"the program showed a message box at start");
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
        return Fail(process, found, L"the program ended on its own");
    if (!found.frame)
        return Fail(process, found, L"no window titled \"Korvel Scanner\"");

    int failures = 0;
    if (IsWindowVisible(found.frame)) {
        std::wprintf(L"FAIL: the main window is visible; it must start hidden\n");
        ++failures;
    }
    if (!Child(found.frame, kComPortTextId)) {
        // wine has no scanner: the hidden window's controls stay unbuilt
        std::wprintf(L"controls not built: no scanner found while the window is hidden\n");
    } else {
        const std::wstring port = FieldText(found.frame, kComPortTextId);
        std::wprintf(L"COM-port field: \"%ls\"\n", port.c_str());
        if (port != kNoPort) {
            std::wprintf(L"FAIL: expected \"%ls\": wine has no scanner\n", kNoPort);
            ++failures;
        }
        HWND save = Child(found.frame, kSaveSettingsButtonId);
        if (!save || IsWindowEnabled(save)) {
            std::wprintf(L"FAIL: the settings Save button must be disabled without a scanner\n");
            ++failures;
        }
    }

    const DWORD left = timeout > GetTickCount() - started ? timeout - (GetTickCount() - started) : 0;
    failures += closeAll ? CloseAll(process, found, left < 5000 ? 5000 : left)
                         : Close(process, found, left < 5000 ? 5000 : left);
    std::wprintf(failures ? L"smoke test FAILED\n" : L"smoke test passed\n");
    return failures ? 1 : 0;
}
