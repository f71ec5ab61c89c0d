// A CSP2.dll that lacks one of the nine ordinals is not bound at all: no
// call may reach it, since the program cannot know what sits at the gap.
#include "fake_csp2/fake_csp2_control.h"
#include "library_log.h"
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include <gtest/gtest.h>

TEST(Csp2Binding, LibraryWithoutFormatTimeStampIsNotBound)
{
    FakeCsp2 fake;
    fake.Serve(0, 1, 1, 1);
    fake.AddPacket("\x03\x7f" "AB");

    const auto library = LoadScannerLibrary();
    EXPECT_FALSE(library->IsLoaded());
    EXPECT_LT(library->OpenScannerPort(ScannerPort{3, "COM3"}), 0);
    BarcodeList records;
    ReadBarcodes(*library, L"1", records);

    EXPECT_TRUE(records.empty());
    EXPECT_EQ("", fake.Calls());
    ASSERT_EQ(1u, LoggedLibraryProblems().size());
    const std::wstring& message = LoggedLibraryProblems()[0];
    EXPECT_NE(std::wstring::npos, message.find(L"\\CSP2.dll has no operation with ordinal 37")) << message.c_str();
}
