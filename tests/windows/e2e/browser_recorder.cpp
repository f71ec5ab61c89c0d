// Stands in for the default browser in the Windows end-to-end run: wine's
// "http" handler is pointed at it, and it appends every page it is handed
// to the file named by KORVEL_BROWSER_LOG, one line each.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* log = _wgetenv(L"KORVEL_BROWSER_LOG");
    if (!log || argc < 2)
        return 2;
    FILE* out = _wfopen(log, L"ab");
    if (!out)
        return 1;
    char page[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, page, sizeof page, nullptr, nullptr);
    std::fprintf(out, "%s\n", length > 0 ? page : "(page not readable)");
    std::fclose(out);
    return 0;
}
