// The scanner going away, or its line failing once, in the middle of a
// read-out: what was read is recorded, what was not stays on the scanner, and
// the exchange still ends.
#include "scanner/read_barcodes.h"
#include "storage/history_file.h"
#include "tests/support/test_env.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {
using Codes = std::vector<std::string>;

/// A scanner holding barcodes that can be unplugged when the read-out reaches
/// a packet, or whose line fails once on one packet.
class FlakyScanner : public ScannerLibrary
{
public:
    Codes memory = {"4001", "4002", "4003"};
    int unplugAt = -1;     // the packet at which the cable is pulled
    int failsOnceAt = -1;  // the packet whose first copy is lost on the line
    bool plugged = true;
    bool readOutOpen = false;

    bool IsLoaded() const override { return true; }
    int OpenScannerPort(const ScannerPort&) override { return 0; }
    int BeginReadOut() override { return readOutOpen = true, 1; }
    int StoredBarcodeCount() override { return static_cast<int>(memory.size()); }
    int TextFlag() override { return 1; }
    int TimeStampFlag() override { return 0; }
    int CopyPacket(unsigned char* buffer, int index, int) override
    {
        if (index == unplugAt)
            plugged = false;
        if (!plugged || index >= static_cast<int>(memory.size()))
            return -1;
        if (index == failsOnceAt) {
            failsOnceAt = -1;
            return -1;
        }
        const std::string packet = std::string("\x05\x00", 2) + memory[static_cast<size_t>(index)];
        std::memcpy(buffer, packet.data(), packet.size());
        return static_cast<int>(packet.size());
    }
    int FormatTimeStamp(const unsigned char*, char* out, int) override { return out[0] = '\0', 0; }
    int ClearStoredBarcodes() override
    {
        if (!plugged)
            return -1;
        memory.clear();
        return 1;
    }
    int EndReadOut() override { return readOutOpen = false, plugged ? 1 : -1; }
};

Codes Data(const BarcodeList& records)
{
    Codes data;
    for (const BarcodeRecord& record : records)
        data.push_back(record.data);
    return data;
}

struct Fault
{
    const char* name;
    int unplugAt;
    int failsOnceAt;
    Codes read;                // the batch, as recorded on disk
    std::vector<int> skipped;  // for the log: the packets given up on
    Codes leftOnScanner;
};

const Fault kFaults[] = {
    // an unplugged scanner cannot be cleared, so the barcodes not read are not lost
    {"unplugged_after_the_first_packet", 1, -1, {"4001"}, {1, 2}, {"4001", "4002", "4003"}},
    {"unplugged_before_the_first_packet", 0, -1, {}, {0, 1, 2}, {"4001", "4002", "4003"}},
    // one lost copy is tried again, so the whole batch is read and the scanner cleared
    {"one_packet_lost_once_on_the_line", -1, 1, {"4001", "4002", "4003"}, {}, {}},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class ScannerFault : public ::testing::TestWithParam<Fault>
{
};

TEST_P(ScannerFault, RecordsWhatWasReadKeepsTheRestOnTheScannerAndEndsTheExchange)
{
    IsolateUserData();
    FlakyScanner scanner;
    scanner.unplugAt = GetParam().unplugAt;
    scanner.failsOnceAt = GetParam().failsOnceAt;
    UserPreferences prefs;
    BarcodeList records;
    const ReadOutcome outcome = ReadBarcodes(scanner, L"1", records,
                                             [&](const BarcodeList& batch) { return WriteHistory(prefs, batch); });

    EXPECT_EQ(Data(records), GetParam().read);
    BarcodeList recorded;
    ReadLastOrder(prefs, recorded);
    EXPECT_EQ(Data(recorded), GetParam().read) << "what was read is on disk before anything else";
    EXPECT_EQ(outcome.skipped, GetParam().skipped);
    EXPECT_EQ(scanner.memory, GetParam().leftOnScanner);
    EXPECT_FALSE(scanner.readOutOpen) << "the exchange was left open";
}

INSTANTIATE_TEST_SUITE_P(Faults, ScannerFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });
}  // namespace
