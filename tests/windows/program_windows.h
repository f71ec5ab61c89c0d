// What the launchers that drive the program under wine look for: its main
// window, its controls and any message box it shows.
#pragma once
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

namespace program_windows {
const wchar_t kTitle[] = L"Korvel Scanner";
// the notice a slow upload shows; it asks nothing, so it is no message box
const wchar_t kSendingTitle[] = L"Sending the order";
const int kComPortTextId = 7021;

struct Found {
    DWORD processId = 0;
    HWND frame = nullptr;
    std::vector<HWND> dialogs;  // visible message boxes
    HWND sending = nullptr;     // the notice that an order is being sent
};

inline std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    DWORD_PTR length = 0;
    // WM_GETTEXT, unlike GetWindowText, reaches controls of another process.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &length);
    return text;
}

inline BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context)
{
    auto* found = reinterpret_cast<Found*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != found->processId)
        return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
        if (TextOf(window) == kSendingTitle)
            found->sending = window;
        else
            found->dialogs.push_back(window);
    }
    else if (TextOf(window) == kTitle)
        found->frame = window;
    return TRUE;
}

/// The process's main window and message boxes as they are now.
inline Found Look(const PROCESS_INFORMATION& process)
{
    Found found;
    found.processId = process.dwProcessId;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct ChildSearch {
    int id = 0;
    HWND found = nullptr;
};

inline BOOL CALLBACK FindChild(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ChildSearch*>(context);
    if (GetDlgCtrlID(window) != search->id)
        return TRUE;
    search->found = window;
    return FALSE;
}

inline HWND Child(HWND parent, int id)
{
    ChildSearch search;
    search.id = id;
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::wstring FieldText(HWND frame, int id)
{
    HWND field = Child(frame, id);
    return field ? TextOf(field) : L"";
}

inline BOOL CALLBACK PrintChildText(HWND window, LPARAM)
{
    const std::wstring text = TextOf(window);
    if (!text.empty())
        std::wprintf(L"    %ls\n", text.c_str());
    return TRUE;
}

inline void PrintDialogs(const Found& found)
{
    for (HWND dialog : found.dialogs) {
        std::wprintf(L"message box \"%ls\":\n", TextOf(dialog).c_str());
        EnumChildWindows(dialog, PrintChildText, 0);
    }
}

/// Prints why, ends the program and gives the launcher's failure code.
inline int Fail(PROCESS_INFORMATION& process, const Found& found, const wchar_t* why)
{
    PrintDialogs(found);
    std::wprintf(L"FAIL: %ls\n", why);
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
    return 1;
}

/// Waits for the program to end after a close; 1 unless it ends with exit
/// code 0 within the wait.
inline int AwaitExit(PROCESS_INFORMATION& process, const Found& found, DWORD closing, DWORD wait)
{
    if (WaitForSingleObject(process.hProcess, wait) != WAIT_OBJECT_0)
        return Fail(process, found, L"the program did not end after WM_CLOSE");
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    std::wprintf(L"ended %lu ms after WM_CLOSE with exit code %lu\n", GetTickCount() - closing, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0 ? 0 : 1;
}

/// Closes the window as its close box would; 1 unless the program then ends
/// with exit code 0 within the wait.
inline int Close(PROCESS_INFORMATION& process, const Found& found, DWORD wait)
{
    const DWORD closing = GetTickCount();
    PostMessageW(found.frame, WM_CLOSE, 0, 0);
    return AwaitExit(process, found, closing, wait);
}

struct AllWindows {
    DWORD processId = 0;
    std::vector<HWND> windows;
};

inline BOOL CALLBACK CollectAll(HWND window, LPARAM context)
{
    auto* all = reinterpret_cast<AllWindows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == all->processId)
        all->windows.push_back(window);
    return TRUE;
}

/// Closes every top-level window of the program as taskkill /im does, the
/// tray icon's hidden untitled frame first (the order an installer closing
/// running programs may take); 1 unless the program then ends with exit
/// code 0 within the wait.
inline int CloseAll(PROCESS_INFORMATION& process, const Found& found, DWORD wait)
{
    AllWindows all;
    all.processId = process.dwProcessId;
    EnumWindows(CollectAll, reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> order;
    for (HWND window : all.windows) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"wxWindowNR" && TextOf(window).empty() && !IsWindowVisible(window))
            order.insert(order.begin(), window);
        else
            order.push_back(window);
    }
    if (order.empty() || order.front() == found.frame || !TextOf(order.front()).empty())
        return Fail(process, found, L"no hidden untitled wxWindowNR window (the tray icon's) to close first");
    const DWORD closing = GetTickCount();
    for (HWND window : order) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        RECT box = {};
        GetWindowRect(window, &box);
        std::wprintf(L"WM_CLOSE to %ls \"%ls\" (%ldx%ld, %ls)\n", name, TextOf(window).c_str(),
                     box.right - box.left, box.bottom - box.top, IsWindowVisible(window) ? L"shown" : L"hidden");
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return AwaitExit(process, found, closing, wait);
}
}
