// What Explorer's Details tab and an inventory tool read from the program:
// the version resource, through the system's own GetFileVersionInfo.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {
const wchar_t* const kProgram = L"korvel-scanner.exe";  // beside this test

// Widens char by char without decoding, which is right for ASCII such as a version number.
std::wstring Wide(const char* text)
{
    return std::wstring(text, text + strlen(text));
}

std::wstring StringValue(const std::vector<BYTE>& info, const wchar_t* name)
{
    struct Translation { WORD language, codePage; }* translations = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation))
        return L"(no translation)";
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language, translations[0].codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) || !value)
        return L"(missing)";
    // value points into info, so the text is copied into the returned string. A failed lookup
    // returns a bracketed text instead, which then shows up in the test's failure message.
    return value;
}
}  // namespace

TEST(VersionResource, NamesTheBuiltVersionProductAndCompany)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(kProgram, &handle);
    ASSERT_NE(size, 0u) << "no version resource in korvel-scanner.exe, error " << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    const std::wstring expected = Wide(KORVEL_EXPECTED_VERSION);
    wchar_t numbers[64];
    // Each 32-bit half packs two numbers: for 1.2.3 the MS half is 0x00010002 and the high word of
    // the LS half is 3. The fourth number is left out of this comparison.
    swprintf(numbers, 64, L"%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(std::wstring(numbers), expected);
    // Comparing whole halves covers the fourth number too.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    EXPECT_EQ(StringValue(info, L"FileVersion"), expected);
    EXPECT_EQ(StringValue(info, L"ProductVersion"), expected);
    EXPECT_EQ(StringValue(info, L"ProductName"), L"Korvel Scanner");
    EXPECT_EQ(StringValue(info, L"CompanyName"), L"Korvel");  // the MSI's Manufacturer
}
