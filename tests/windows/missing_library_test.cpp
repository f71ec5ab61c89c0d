// Without CSP2.dll the program still starts; every scan just finds nothing.
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include <gtest/gtest.h>
#include <windows.h>

TEST(Csp2Binding, MissingLibraryOpensNoPortAndReadsNothing)
{
    ASSERT_EQ(nullptr, LoadLibraryW(L"CSP2.dll")) << "a CSP2.dll is reachable from the test";

    const auto library = LoadScannerLibrary();
    EXPECT_FALSE(library->IsLoaded());
    EXPECT_LT(library->OpenScannerPort(ScannerPort{3, "COM3"}), 0);
    BarcodeList records;
    ReadBarcodes(*library, L"1", records);
    EXPECT_TRUE(records.empty());
}
