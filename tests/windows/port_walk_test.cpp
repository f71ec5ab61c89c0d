// The set-up route's device walk over a device set of the test's own: a
// stand-in for SETUPAPI.DLL's device functions behind the program's seam.
// Each device's hardware key is a real registry key, so wine's
// RegQueryValueExW applies the "PortName" size limit and type.
#include "scanner/port_discovery_windows.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Failures name the ports, not their bytes.
std::ostream& operator<<(std::ostream& out, const ScannerPort& port)
{
    // Only the device name is printed, so {4, "COM9"} and {9, "COM9"} would look alike in a
    // failure message.
    return out << port.device;
}

namespace {
// ClassGuidsFromName hands out this identifier and GetClassDevs expects it back, so the walk must
// carry it from one call to the other.
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const wchar_t kKeyRoot[] = L"Software\\KorvelPortWalkTest";

// The fields stand in the order of the brace lists given to Plug. hasKey decides whether Plug
// creates a registry key, and idsReadable whether GetDeviceRegistryProperty succeeds; what only
// labels the row for the reader.
struct Device {
    const char* what;
    bool hasKey;
    DWORD portNameType;
    std::wstring portName;
    bool idsReadable;
    std::vector<std::wstring> hardwareIds;
};

/// The device set as the stand-in functions serve it; they refuse arguments
/// other than those SetupAPI's documentation asks for.
struct DeviceSet {
    // A device's position here is also its DevInst and the name of its registry subkey, so the
    // order must not change between Plug and the walk.
    std::vector<Device> devices;
    DWORD classCount = 1;
    bool fetchClassFails = false;
    bool openFails = false;
    int destroyed = 0;
    std::vector<std::string> refused;
} set;

HDEVINFO SetHandle()
{
    return reinterpret_cast<HDEVINFO>(&set);
}

std::wstring KeyPath(size_t index)
{
    return std::wstring(kKeyRoot) + L"\\" + std::to_wstring(index);
}

// Follows the two-call pattern: asked with size 0 it reports 1 in required and fails with
// ERROR_INSUFFICIENT_BUFFER, and asked again with size 1 it fills the array. A classCount of 0
// fails at any size, and fetchClassFails makes even the second call fail although the count is
// reported.
BOOL WINAPI ClassGuidsFromName(PCWSTR name, LPGUID guids, DWORD size, PDWORD required)
{
    if (std::wstring(name) != L"Ports")
        set.refused.push_back("class name");
    *required = set.classCount;
    if (size < set.classCount || set.classCount == 0 || set.fetchClassFails) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    for (DWORD i = 0; i < set.classCount; ++i)
        guids[i] = kPortsClass;
    return TRUE;
}

HDEVINFO WINAPI GetClassDevs(const GUID* guid, PCWSTR enumerator, HWND window, DWORD flags)
{
    if (!IsEqualGUID(*guid, kPortsClass) || enumerator || window || flags != DIGCF_PRESENT)
        set.refused.push_back("device set arguments");
    // Failure is INVALID_HANDLE_VALUE, not null, as with SetupDiGetClassDevsW.
    return set.openFails ? INVALID_HANDLE_VALUE : SetHandle();
}

BOOL WINAPI EnumDeviceInfo(HDEVINFO devices, DWORD index, PSP_DEVINFO_DATA device)
{
    if (devices != SetHandle() || device->cbSize != sizeof(SP_DEVINFO_DATA))
        set.refused.push_back("enumeration arguments");
    // The walk ends here: with 14 devices, indexes 0 to 13 succeed and 14 gives
    // ERROR_NO_MORE_ITEMS.
    if (index >= set.devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // DevInst carries the index to OpenDevRegKey and GetDeviceRegistryProperty, which use it to
    // find the device again.
    device->DevInst = index;
    return TRUE;
}

HKEY WINAPI OpenDevRegKey(HDEVINFO devices, PSP_DEVINFO_DATA device, DWORD scope, DWORD profile, DWORD keyType,
                          REGSAM access)
{
    if (devices != SetHandle() || scope != DICS_FLAG_GLOBAL || profile != 0 || keyType != DIREG_DEV ||
        access != KEY_QUERY_VALUE)
        set.refused.push_back("key arguments");
    HKEY key;
    // The key is opened with the caller's own access rights, so the walk reads PortName under just
    // the rights it asked for.
    if (!set.devices[device->DevInst].hasKey ||
        RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(device->DevInst).c_str(), 0, access, &key) != ERROR_SUCCESS)
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    return key;
}

BOOL WINAPI GetDeviceRegistryProperty(HDEVINFO devices, PSP_DEVINFO_DATA device, DWORD property, PDWORD type,
                                      PBYTE buffer, DWORD size, PDWORD required)
{
    if (devices != SetHandle() || property != SPDRP_HARDWAREID)
        set.refused.push_back("property arguments");
    const Device& d = set.devices[device->DevInst];
    if (!d.idsReadable) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Builds a REG_MULTI_SZ value: each identifier ends in a null and one more null ends the list.
    // Identifiers of 3 and 4 characters take 3+1+4+1+1 = 10 characters, or 20 bytes.
    std::wstring list;
    for (const std::wstring& id : d.hardwareIds)
        list += id + L'\0';
    list += L'\0';
    const DWORD bytes = static_cast<DWORD>(list.size() * sizeof(wchar_t));
    if (required)
        *required = bytes;
    // A list that does not fit is refused whole, after required has been set; nothing is cut short
    // to fit.
    if (size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (type)
        *type = REG_MULTI_SZ;
    memcpy(buffer, list.data(), bytes);
    return TRUE;
}

BOOL WINAPI DestroyDeviceInfoList(HDEVINFO devices)
{
    if (devices != SetHandle())
        set.refused.push_back("release arguments");
    ++set.destroyed;
    return TRUE;
}

SetupApiFunctions StandIn()
{
    SetupApiFunctions api;
    api.openDevRegKey = OpenDevRegKey;
    api.classGuidsFromName = ClassGuidsFromName;
    api.getClassDevs = GetClassDevs;
    api.getDeviceRegistryProperty = GetDeviceRegistryProperty;
    api.destroyDeviceInfoList = DestroyDeviceInfoList;
    api.enumDeviceInfo = EnumDeviceInfo;
    return api;
}

class PortWalk : public testing::Test
{
protected:
    // set is shared by all the tests, so each one starts from the defaults.
    void SetUp() override { set = DeviceSet(); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKeyRoot); }

    // Old keys are deleted first, so a device without a key cannot pick up one left by an earlier
    // call. Only the devices in set are replaced; its failure switches stay as they are.
    void Plug(const std::vector<Device>& devices)
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKeyRoot);
        set.devices = devices;
        for (size_t i = 0; i < devices.size(); ++i) {
            if (!devices[i].hasKey)
                continue;
            HKEY key;
            // A failed assertion leaves only Plug, not the test that called it.
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(i).c_str(), 0, nullptr, 0,
                                                     KEY_SET_VALUE, nullptr, &key, nullptr));
            const std::wstring& name = devices[i].portName;
            // The size counts the terminating null: COM12 is stored as 6 characters, 12 bytes.
            RegSetValueExW(key, L"PortName", 0, devices[i].portNameType, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
    }
};

const std::wstring kScanner = L"USB\\VID_065A&PID_A001&REV_0900";
const std::wstring kOther = L"USB\\VID_0403&PID_6001&REV_0600";

/// An identifier list of exactly this many characters, terminators included,
/// whose first identifier is the scanner's.
std::vector<std::wstring> IdsOfLength(size_t characters)
{
    // The scanner's identifier has 30 characters and the list 3 nulls, so 256 gives a filler of
    // 223: 30+1+223+1+1 = 256. Below 33 the unsigned subtraction would wrap round.
    return {kScanner, std::wstring(characters - kScanner.size() - 3, L'X')};
}

TEST_F(PortWalk, KeepsThePortsOfScannersByTheirFirstHardwareId)
{
    Plug({
        {"scanner at COM12", true, REG_SZ, L"COM12", true, {kScanner, L"USB\\VID_065A&PID_A001"}},
        {"lower-case scanner at com4, revision 0101", true, REG_SZ, L"com4", true,
         {L"usb\\vid_065a&pid_a001&rev_0101"}},
        {"the vendor's other revision", true, REG_SZ, L"COM5", true, {L"USB\\VID_065A&PID_A001&REV_0200"}},
        {"another vendor's REV_0900", true, REG_SZ, L"COM6", true, {L"USB\\VID_0403&PID_6001&REV_0900"}},
        {"scanner only in the second identifier", true, REG_SZ, L"COM7", true, {kOther, kScanner}},
        {"a printer port", true, REG_SZ, L"LPT1", true, {kScanner}},
        {"PortName not of type REG_SZ", true, REG_EXPAND_SZ, L"COM8", true, {kScanner}},
        {"19-character port name", true, REG_SZ, L"COM0000000000000009", true, {kScanner}},
        {"20-character port name", true, REG_SZ, L"COM00000000000000010", true, {kScanner}},
        {"port number 0", true, REG_SZ, L"COM0", true, {kScanner}},
        {"no hardware key", false, REG_SZ, L"", true, {kScanner}},
        {"hardware identifiers unreadable", true, REG_SZ, L"COM13", false, {kScanner}},
        {"identifiers filling all 256 characters", true, REG_SZ, L"COM14", true, IdsOfLength(256)},
        {"identifiers one character too long", true, REG_SZ, L"COM15", true, IdsOfLength(257)},
    });
    // The entry already in the list must be gone afterwards: the walk replaces the content and
    // does not add to it.
    std::vector<ScannerPort> ports = {{42, "COM42"}};
    ASSERT_TRUE(WalkScannerPorts(StandIn(), ports));

    // The result is ordered by port number, not by device order, and the names are in plain form:
    // com4 becomes COM4 and the 19-character name becomes COM9.
    const std::vector<ScannerPort> expected = {{4, "COM4"}, {9, "COM9"}, {12, "COM12"}, {14, "COM14"}};
    EXPECT_EQ(expected, ports);
    EXPECT_EQ(1, set.destroyed);
    EXPECT_EQ(std::vector<std::string>(), set.refused);
}

TEST_F(PortWalk, GivesWayToTheFallbackWhenTheRouteCannotBeUsed)
{
    struct Case {
        const char* what;
        DWORD classCount;
        bool fetchClassFails;
        bool openFails;
    };
    const Case cases[] = {
        {"no Ports class", 0, false, false},
        {"class identifiers not fetched", 1, true, false},
        {"no device set", 1, false, true},
    };
    for (const Case& c : cases) {
        // Resets the switches and the destroyed count of the case before; it has to come before
        // Plug, whose devices it would otherwise wipe.
        set = DeviceSet();
        Plug({{"scanner at COM3", true, REG_SZ, L"COM3", true, {kScanner}}});
        set.classCount = c.classCount;
        set.fetchClassFails = c.fetchClassFails;
        set.openFails = c.openFails;
        std::vector<ScannerPort> ports = {{42, "COM42"}};
        EXPECT_FALSE(WalkScannerPorts(StandIn(), ports)) << c.what;
        // Even a failed walk must empty the list, so that no old port is taken for a found one.
        EXPECT_TRUE(ports.empty()) << c.what;
        // In none of these cases was a device set obtained, so there is nothing to release.
        EXPECT_EQ(0, set.destroyed) << c.what;
    }
}
}
