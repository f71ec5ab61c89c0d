// Which ports have the scanner behind them. Shared by the Windows and Linux
// discovery, so kept free of wx and of any system header.
#include "scanner/port_filter.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cwctype>

bool IsScannerHardwareId(const std::string& firstHardwareId)
{
    std::string id = firstHardwareId;
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto has = [&id](const char* part) { return id.find(part) != std::string::npos; };
    // The product number differs between scanner models; only vendor and revision count.
    return has("VID_065A") && (has("REV_0900") || has("REV_0101"));
}

int ParsePortNumber(const wchar_t* afterCom)
{
    if (!afterCom)
        return 0;
    const wchar_t* p = afterCom;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\v' || *p == L'\f' || *p == L'\r')
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        if (value > INT_MAX)  // no such port; treat like no number at all
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

int ComPortNumber(const wchar_t* portName)
{
    if (!portName)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(portName[i]))) != L"COM"[i])
            return 0;
    return ParsePortNumber(portName + 3);
}

void SortScannerPorts(std::vector<ScannerPort>& ports)
{
    std::sort(ports.begin(), ports.end(), [](const ScannerPort& a, const ScannerPort& b) {
        return a.number != b.number ? a.number < b.number : a.device < b.device;
    });
}
