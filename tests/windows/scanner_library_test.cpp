// The ordinal binding of CSP2.dll against a fake that exports the nine
// operations by ordinal only and logs what really crosses the DLL boundary.
#include "fake_csp2/fake_csp2_control.h"
#include "library_log.h"
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include <gtest/gtest.h>

namespace {
/// A packet as the scanner stores it: length byte, an unused byte, the
/// barcode, then the four packed time-stamp bytes when there are any.
std::string Packet(const std::string& barcode, const std::string& stamp = "")
{
    // The length byte counts everything after itself, including the unused byte: "A1" without a
    // stamp gives 1+2 = 3, and a 13-digit barcode with a stamp gives 1+13+4 = 18.
    return std::string(1, static_cast<char>(1 + barcode.size() + stamp.size())) + '\x7f' + barcode + stamp;
}

std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    while (times--)
        out += text;
    return out;
}

TEST(Csp2Binding, OpenScannerPortPassesThePortNumberAndItsResult)
{
    // Zero, a positive and a negative result must all come through unchanged. Each round has its
    // own fake, so the log holds that round's single call.
    for (const int openResult : {0, 5, -1}) {
        FakeCsp2 fake;
        fake.Serve(openResult, 1, 1, 1);
        const auto library = LoadScannerLibrary();
        ASSERT_TRUE(library->IsLoaded());
        EXPECT_EQ(openResult, library->OpenScannerPort(ScannerPort{9, "COM9"}));
        EXPECT_EQ("OpenScannerPort(9)\n", fake.Calls());
    }
    EXPECT_TRUE(LoggedLibraryProblems().empty()) << "a complete CSP2.dll is not reported";
}

TEST(Csp2Binding, ReadsEveryPacketWithTimeStampsAndClears)
{
    // 195 bytes of barcode + 4 time-stamp bytes: L is 200, above 127.
    const std::string longBarcode = Repeat(std::string("\x80\xC8\xFF" "a", 4), 48) + "xyz";
    FakeCsp2 fake;
    fake.Serve(0, 1, 1, 1);
    fake.AddPacket(Packet("4006381333931", "\x01\x02\x03\x04"));
    fake.AddPacket(Packet(longBarcode, "\xA0\xB1\xC2\xD3"));
    fake.AddPacket(Packet("4006381333931", "\x11\x22\x33\x44"));
    // Guards the test's own data: 1+195+4 = 200, which a signed char would read as -56.
    ASSERT_EQ(200, static_cast<unsigned char>(Packet(longBarcode, "1234")[0]));

    const auto library = LoadScannerLibrary();
    BarcodeList records;
    ReadBarcodes(*library, L"1", records);

    // The stamp is the hex form of its four bytes in stored order, and a barcode scanned twice
    // stays in the list twice.
    const BarcodeList expected = {{"01020304", "4006381333931"},
                                  {"A0B1C2D3", longBarcode},
                                  {"11223344", "4006381333931"}};
    EXPECT_EQ(expected, records);
    // The order matters: the scanner is cleared only after the last packet has been copied, and
    // before the read-out ends.
    EXPECT_EQ("BeginReadOut()\nStoredBarcodeCount()\nTextFlag()\nTimeStampFlag()\n"
              "CopyPacket(0,257)\nFormatTimeStamp(31)\n"
              "CopyPacket(1,257)\nFormatTimeStamp(31)\n"
              "CopyPacket(2,257)\nFormatTimeStamp(31)\n"
              "ClearStoredBarcodes()\nEndReadOut()\n",
              fake.Calls());
}

TEST(Csp2Binding, SkipsAPacketThatFailsTwiceAndReadsTheOthers)
{
    FakeCsp2 fake;
    fake.Serve(0, 1, 1, 0);
    fake.AddPacket(Packet("A1"));
    fake.AddPacket(Packet("B2"));
    fake.AddPacket(Packet("C3"));
    // The index counts from 0, so this is B2. The log below shows it asked for twice, then left
    // out while C3 is still read, and no ClearStoredBarcodes call follows.
    fake.FailCopy(1);

    const auto library = LoadScannerLibrary();
    BarcodeList records;
    ReadBarcodes(*library, L"0", records);

    // The time-stamp flag is served as 0, so the stamps are empty and FormatTimeStamp is never
    // called.
    const BarcodeList expected = {{"", "A1"}, {"", "C3"}};
    EXPECT_EQ(expected, records);
    EXPECT_EQ("BeginReadOut()\nStoredBarcodeCount()\nTextFlag()\nTimeStampFlag()\n"
              "CopyPacket(0,257)\nCopyPacket(1,257)\nCopyPacket(1,257)\nCopyPacket(2,257)\nEndReadOut()\n",
              fake.Calls());
}

TEST(Csp2Binding, FailedBeginReadOutIsTheLastCall)
{
    FakeCsp2 fake;
    fake.Serve(0, 0, 1, 1);
    // A stored packet shows that the empty result comes from the failed begin and not from an
    // empty scanner. After that failure not even EndReadOut is called.
    fake.AddPacket(Packet("A1", "1234"));

    const auto library = LoadScannerLibrary();
    BarcodeList records;
    ReadBarcodes(*library, L"1", records);

    EXPECT_TRUE(records.empty());
    EXPECT_EQ("BeginReadOut()\n", fake.Calls());
}
}
