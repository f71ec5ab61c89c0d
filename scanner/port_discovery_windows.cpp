// Finds the scanner's COM port through the device set-up interface, loaded
// at run time; without it, every usable COM port. Free of wx.
#ifdef _WIN32
#include "scanner/port_discovery.h"
#include "scanner/port_discovery_windows.h"
#include "scanner/port_filter.h"
#include <windows.h>
#include <setupapi.h>
#include <winspool.h>
#include <string>
#include <vector>

namespace {
ScannerPort ComPort(int number)
{
    return ScannerPort{number, "COM" + std::to_string(number)};
}

// Stops at the first zero, so a list of zero-separated strings yields only its first entry. A
// non-ASCII character becomes '?', which cannot match any part of a scanner identifier.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';  // identifiers are ASCII
    return out;
}

/// SETUPAPI.DLL, loaded at run time and bound by function name.
struct SetupApi : SetupApiFunctions {
    HMODULE module = nullptr;

    // The bound pointers lead into this module, so the object must outlive every call made through
    // them.
    ~SetupApi()
    {
        if (module)
            FreeLibrary(module);
    }

    template <typename Function>
    bool Bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return function != nullptr;
    }

    // Stops at the first function that cannot be found, leaving the later pointers null; after
    // false the table must not be used.
    bool Load()
    {
        module = LoadLibraryW(L"SETUPAPI.DLL");
        return module && Bind(openDevRegKey, "SetupDiOpenDevRegKey") &&
               Bind(classGuidsFromName, "SetupDiClassGuidsFromNameW") &&
               Bind(getClassDevs, "SetupDiGetClassDevsW") &&
               Bind(getDeviceRegistryProperty, "SetupDiGetDeviceRegistryPropertyW") &&
               Bind(destroyDeviceInfoList, "SetupDiDestroyDeviceInfoList") &&
               Bind(enumDeviceInfo, "SetupDiEnumDeviceInfo");
    }
};

/// The port number of one device, or 0 when it is no COM port of the scanner.
int ScannerPortNumber(const SetupApiFunctions& api, HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    HKEY key = api.openDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // The set-up interface reports failure here as INVALID_HANDLE_VALUE, not null, so a null check
    // alone would let a bad key through.
    if (key == INVALID_HANDLE_VALUE || key == nullptr)
        return 0;
    int number = 0;
    wchar_t portName[20 + 1] = {};  // the spare one terminates a value stored without one
    // In bytes, not characters: 20 characters of 2 bytes give 40. A longer value makes the query
    // fail, and the port then counts as 0.
    DWORD size = 20 * sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        number = ComPortNumber(portName);
        wchar_t hardwareIds[256 + 2] = {};  // two spare terminators in case the list lacks them
        // The identifier is asked for only once the name has given a number: "LPT1" gives 0 and
        // skips the query, while "COM7" gives 7 and keeps it only if the identifier can be read
        // and matches.
        if (number != 0 &&
            (!api.getDeviceRegistryProperty(devices, &device, SPDRP_HARDWAREID, nullptr,
                                            reinterpret_cast<BYTE*>(hardwareIds), 256 * sizeof(wchar_t),
                                            nullptr) ||
             !IsScannerHardwareId(Narrow(hardwareIds))))
            number = 0;
    }
    RegCloseKey(key);
    return number;
}
}

int EnumerateComPorts(std::vector<ScannerPort>& ports)
{
    ports.clear();
    DWORD needed = 0;
    DWORD returned = 0;
    // With no buffer this call only reports the bytes needed; its failure is expected.
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (needed && EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &returned)) {
        // The names these records point to lie in the same buffer, so it must stay alive and
        // unresized through the loop.
        const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const wchar_t* name = info[i].pName;
            // the colon of "COM3:" ends the digits
            const int number = ComPortNumber(name);
            if (number == 0 || wcslen(name) <= 3)
                continue;
            // Drops the trailing colon, so "COM3:" is asked about as "COM3".
            std::wstring device(name, wcslen(name) - 1);
            COMMCONFIG config;
            DWORD configSize = sizeof(config);
            // Only ports for which Windows can supply a default configuration are listed.
            if (GetDefaultCommConfigW(device.c_str(), &config, &configSize))
                ports.push_back(ComPort(number));
        }
    }
    SortScannerPorts(ports);
    return static_cast<int>(ports.size());
}

bool WalkScannerPorts(const SetupApiFunctions& api, std::vector<ScannerPort>& ports)
{
    ports.clear();
    DWORD guidCount = 0;
    // Asks only for the number of class GUIDs; the result is judged by guidCount, not by the
    // return value.
    api.classGuidsFromName(L"Ports", nullptr, 0, &guidCount);
    if (guidCount == 0)
        return false;
    std::vector<GUID> guids(guidCount);
    if (!api.classGuidsFromName(L"Ports", guids.data(), guidCount, &guidCount))
        return false;

    // DIGCF_PRESENT leaves out devices that were installed once but are not attached now.
    HDEVINFO devices = api.getClassDevs(&guids[0], nullptr, nullptr, DIGCF_PRESENT);
    guids.clear();
    if (devices == INVALID_HANDLE_VALUE)
        return false;

    SP_DEVINFO_DATA device;
    // Must be set before the first enumeration call, which rejects a record of unknown size.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; api.enumDeviceInfo(devices, index, &device); ++index) {
        const int number = ScannerPortNumber(api, devices, device);
        if (number != 0)
            ports.push_back(ComPort(number));
    }
    // Released only after the loop, since each ScannerPortNumber call still needs the set.
    api.destroyDeviceInfoList(devices);

    SortScannerPorts(ports);
    // True even when no scanner was found, so an empty result does not trigger the caller's
    // fallback.
    return true;
}

int FindScannerPorts(std::vector<ScannerPort>& ports)
{
    SetupApi api;
    // The walk runs only when every function was bound. The fallback clears ports itself, so
    // nothing is left over from a failed walk.
    if (!api.Load() || !WalkScannerPorts(api, ports))
        return EnumerateComPorts(ports);
    return static_cast<int>(ports.size());
}
#endif
