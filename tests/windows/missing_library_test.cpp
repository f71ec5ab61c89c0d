// Without CSP2.dll the program still starts; every scan just finds nothing,
// and the log says once where the library belongs.
#include "library_log.h"
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include <gtest/gtest.h>
#include <windows.h>

// Loads the binding where no CSP2.dll can be found, then checks that opening a port fails, that a
// read-out yields no records and that the single log message names the program's folder.
TEST(Csp2Binding, MissingLibraryOpensNoPortAndReadsNothing)
{
    ASSERT_EQ(nullptr, LoadLibraryW(L"CSP2.dll")) << "a CSP2.dll is reachable from the test";

    const auto library = LoadScannerLibrary();
    EXPECT_FALSE(library->IsLoaded());
    wchar_t program[MAX_PATH];
    // The inner call fills program and returns its length before the string is built from both.
    const std::wstring path(program, GetModuleFileNameW(nullptr, program, MAX_PATH));
    // The +1 keeps the closing backslash, which the expected message includes.
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    ASSERT_EQ(1u, LoggedLibraryProblems().size());
    const std::wstring& message = LoggedLibraryProblems()[0];
    EXPECT_NE(std::wstring::npos, message.find(L"CSP2.dll")) << message.c_str();
    EXPECT_NE(std::wstring::npos, message.find(L"neither in " + folder + L" nor")) << message.c_str();
    EXPECT_LT(library->OpenScannerPort(ScannerPort{3, "COM3"}), 0);
    BarcodeList records;
    ReadBarcodes(*library, L"1", records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(1u, LoggedLibraryProblems().size()) << "told once, not at every scan";
}
