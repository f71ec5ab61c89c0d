#pragma once
// Windows only: the walk over the device set-up interface's ports, given the
// functions it calls, so tests can hand in a device set of their own.
#ifdef _WIN32
#include "scanner/scanner_port.h"
#include <vector>
#include <windows.h>
#include <setupapi.h>

/// The device set-up functions the port walk needs, as SETUPAPI.DLL exports
/// them. A seam: tests hand in a device set of their own.
struct SetupApiFunctions {
    HKEY(WINAPI* openDevRegKey)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM) = nullptr;
    BOOL(WINAPI* classGuidsFromName)(PCWSTR, LPGUID, DWORD, PDWORD) = nullptr;
    HDEVINFO(WINAPI* getClassDevs)(const GUID*, PCWSTR, HWND, DWORD) = nullptr;
    BOOL(WINAPI* getDeviceRegistryProperty)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD,
                                            PDWORD) = nullptr;
    BOOL(WINAPI* destroyDeviceInfoList)(HDEVINFO) = nullptr;
    BOOL(WINAPI* enumDeviceInfo)(HDEVINFO, DWORD, PSP_DEVINFO_DATA) = nullptr;
};

/// The set-up route: the scanners among the present devices of the "Ports"
/// class, lowest port first. False, with ports empty, when the route cannot
/// be used (no such class, no device set): the caller then falls back.
bool WalkScannerPorts(const SetupApiFunctions& api, std::vector<ScannerPort>& ports);
#endif
