// Drives the installed Windows program through two scan cycles under wine:
// the first at start (the scanner is already plugged in), the second when a
// port arrival (WM_DEVICECHANGE, DBT_DEVICEARRIVAL for the port) reaches the
// program's window, as Windows broadcasts it. Between the two it waits for
// the go-file, so the script can store new barcodes in the scanner first.
//
//   e2e_launcher.exe <program.exe> <port, e.g. COM7> <browser log> <go-file> <time-out ms>
// Exit code 0 when every check passed; the reasons are printed.
#include "../program_windows.h"
#include <dbt.h>
#include <cstddef>
#include <cwchar>
#include <fstream>

using namespace program_windows;

namespace {
size_t LinesIn(const wchar_t* path)
{
    std::ifstream in(path);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

class Run
{
public:
    Run(DWORD timeout) : timeout(timeout), started(GetTickCount()) {}
    bool TimeLeft() const { return GetTickCount() - started < timeout; }
    DWORD Elapsed() const { return GetTickCount() - started; }

    /// Waits until the browser log has the given number of pages; false on
    /// a message box, the program's end or the time-out.
    bool WaitForPages(PROCESS_INFORMATION& process, const wchar_t* browserLog, size_t pages, Found& found)
    {
        while (TimeLeft()) {
            found = Look(process);
            if (!found.dialogs.empty() || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
                return false;
            if (found.frame && LinesIn(browserLog) >= pages)
                return true;
            Sleep(100);
        }
        return false;
    }

    const DWORD timeout;
    const DWORD started;
};

/// A DEV_BROADCAST_PORT_W for the port, as Windows broadcasts it.
std::vector<unsigned char> PortArrival(const std::wstring& port)
{
    const size_t size = offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + (port.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> record(size);
    auto* header = reinterpret_cast<DEV_BROADCAST_PORT_W*>(record.data());
    header->dbcp_size = static_cast<DWORD>(size);
    header->dbcp_devicetype = DBT_DEVTYP_PORT;
    std::copy(port.begin(), port.end(), header->dbcp_name);
    return record;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6) {
        std::fwprintf(stderr, L"usage: e2e_launcher <program.exe> <port> <browser log> <go-file> <time-out ms>\n");
        return 2;
    }
    const std::wstring program = argv[1], port = argv[2];
    const wchar_t* browserLog = argv[3];
    const wchar_t* goFile = argv[4];
    Run run(static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)));

    // Started as the Start-menu shortcut starts it: in its own folder.
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        std::wprintf(L"FAIL: cannot start %ls (error %lu)\n", program.c_str(), GetLastError());
        return 1;
    }

    Found found;
    if (!run.WaitForPages(process, browserLog, 1, found))
        return Fail(process, found, L"no order page reached the browser after the first scan cycle");
    std::wprintf(L"first scan cycle: page handed to the browser %lu ms after start\n", run.Elapsed());
    int failures = 0;
    const std::wstring shown = FieldText(found.frame, kComPortTextId);
    std::wprintf(L"COM-port field: \"%ls\"\n", shown.c_str());
    if (shown != port) {
        std::wprintf(L"FAIL: expected the scanner's port \"%ls\"\n", port.c_str());
        ++failures;
    }
    if (IsWindowVisible(found.frame)) {
        std::wprintf(L"FAIL: the main window is visible; it must start hidden\n");
        ++failures;
    }
    std::fflush(stdout);

    while (GetFileAttributesW(goFile) == INVALID_FILE_ATTRIBUTES) {
        if (!run.TimeLeft())
            return Fail(process, found, L"the go-file never came");
        Sleep(100);
    }
    const std::vector<unsigned char> arrival = PortArrival(port);
    DWORD_PTR result = 0;
    const DWORD sent = run.Elapsed();
    if (!SendMessageTimeoutW(found.frame, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                             reinterpret_cast<LPARAM>(arrival.data()), SMTO_NORMAL, run.timeout, &result))
        return Fail(process, found, L"the window did not take WM_DEVICECHANGE");
    if (!run.WaitForPages(process, browserLog, 2, found))
        return Fail(process, found, L"no second order page after the port arrival");
    std::wprintf(L"second scan cycle after WM_DEVICECHANGE: page handed to the browser %lu ms after the message\n",
                 run.Elapsed() - sent);

    failures += Close(process, found, 30000);
    return failures ? 1 : 0;
}
