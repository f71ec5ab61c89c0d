// The scanner going away in the middle of a read-out: what was read is kept and
// recorded, the rest is tried twice and skipped, the exchange still ends.
#include "scanner/read_barcodes.h"
#include "storage/history_file.h"
#include "tests/support/test_env.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {
class VanishingScanner : public ScannerLibrary
{
public:
    int stored = 3;
    int packetsBeforeUnplug = 1;
    std::string calls;

    bool IsLoaded() const override { return true; }
    int OpenScannerPort(const ScannerPort&) override { return 0; }
    int BeginReadOut() override { return 1; }
    int StoredBarcodeCount() override { return stored; }
    int TextFlag() override { return 1; }
    int TimeStampFlag() override { return 0; }
    int CopyPacket(unsigned char* buffer, int index, int) override
    {
        calls += "copy ";
        if (index >= packetsBeforeUnplug)
            return -1;  // the port is gone: every later call fails
        const std::string packet = std::string("\x05\x00", 2) + "400" + std::to_string(index + 1);
        std::memcpy(buffer, packet.data(), packet.size());
        return static_cast<int>(packet.size());
    }
    int FormatTimeStamp(const unsigned char*, char* out, int) override { return out[0] = '\0', 0; }
    int ClearStoredBarcodes() override { return calls += "clear ", 1; }
    int EndReadOut() override { return calls += "end", 1; }
};

TEST(ScannerUnpluggedDuringReadOut, KeepsWhatWasReadAndSkipsTheRest)
{
    IsolateUserData();
    VanishingScanner scanner;
    UserPreferences prefs;
    BarcodeList records;
    const ReadOutcome outcome = ReadBarcodes(scanner, L"1", records,
                                             [&](const BarcodeList& batch) { return WriteHistory(prefs, batch); });

    EXPECT_EQ(outcome.skipped, (std::vector<int>{1, 2})) << "the caller can log which were skipped";
    // an unplugged scanner ignores the clearing, so the skipped ones are not lost
    EXPECT_EQ(scanner.calls, "copy copy copy copy copy clear end") << "each failing index tried twice";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, "4001");
    BarcodeList recorded;
    ASSERT_EQ(ReadLastOrder(prefs, recorded), 0) << "the barcode read before the unplug is on disk";
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].data, "4001");
}

TEST(ScannerUnpluggedDuringReadOut, BeforeTheFirstPacketNothingIsRecorded)
{
    IsolateUserData();
    VanishingScanner scanner;
    scanner.packetsBeforeUnplug = 0;
    bool kept = false;
    BarcodeList records;
    ReadBarcodes(scanner, L"1", records, [&](const BarcodeList&) { return kept = true; });
    EXPECT_EQ(scanner.calls, "copy copy copy copy copy copy end") << "nothing read: nothing cleared";
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(kept);
}
}  // namespace
