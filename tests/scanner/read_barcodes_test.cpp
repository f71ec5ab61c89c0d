// The read-out's call order and packet decoding against a fake library that
// records every call.
#include "scanner/read_barcodes.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace {
/// One stored packet as the library would copy it; nullopt: the copy fails.
using Packet = std::optional<std::string>;

/// L, the unused byte, the barcode, then the 4 time bytes when given.
std::string MakePacket(const std::string& data, const std::string& timeBytes = "")
{
    // L counts the unused byte, the barcode and the time bytes, but not itself: "4001" with four
    // time bytes gives 9 in a string of 10 bytes. The cast below keeps one byte, so the sum must
    // stay at 255 or less.
    const size_t length = 1 + data.size() + timeBytes.size();
    return std::string(1, static_cast<char>(length)) + '\x42' + data + timeBytes;
}

/// A packet whose L byte says length, whatever follows it.
std::string RawPacket(unsigned char length)
{
    // The eight Z bytes follow whatever L says, so reading past L shows up as stray text. With L 5
    // the bytes at offsets 2 to 5 are the time stamp, 5A5A5A5A; with L 4 there is no room for one
    // and both fields stay empty.
    return std::string(1, static_cast<char>(length)) + std::string(8, 'Z');
}

// Answers each call from its public fields and writes it into calls, so that a test can compare
// the whole order, with indices, sizes and offsets, as one string. A test sets the fields before
// the read-out starts.
class RecordingLibrary : public ScannerLibrary
{
public:
    // Failure looks different from call to call: the port did not open at -1, while a read-out did
    // not begin at 0.
    int open = 0;
    int begin = 1;
    int count = 0;
    int textFlag = 1;
    int timeFlag = 1;
    std::vector<Packet> packets;
    std::vector<int> failingOnce;  // these indices fail at their first copy only
    bool unterminatedTime = false;
    std::string calls;

    bool IsLoaded() const override { return true; }
    // The comma operator logs first and then yields the configured value, so a failing call is in
    // the trace too.
    int OpenScannerPort(const ScannerPort&) override { return Log("Open"), open; }
    int BeginReadOut() override { return Log("Begin"), begin; }
    int StoredBarcodeCount() override { return Log("Count"), count; }
    int TextFlag() override { return Log("Text"), textFlag; }
    int TimeStampFlag() override { return Log("Time"), timeFlag; }
    int CopyPacket(unsigned char* buffer, int index, int size) override
    {
        // Logged before the outcome is decided, so a retry shows as a second Copy entry with the
        // same index.
        Log("Copy" + std::to_string(index) + "/" + std::to_string(size));
        // Kept so that FormatTimeStamp can work out where in the packet its time bytes lie.
        copyBuffer = buffer;
        // at() throws on an index outside packets, so count must not be larger than the number of
        // packets given.
        const Packet& packet = packets.at(static_cast<size_t>(index));
        const auto once = std::find(failingOnce.begin(), failingOnce.end(), index);
        // Forgetting the index after its first failure lets the second try succeed, while a
        // nullopt packet fails on each try. The two kinds return -1 and 0, so the reader has to
        // take both as a failed copy.
        if (once != failingOnce.end()) {
            failingOnce.erase(once);
            return -1;
        }
        if (!packet)
            return 0;
        std::memcpy(buffer, packet->data(), packet->size());
        return static_cast<int>(packet->size());
    }
    /// The text names the four bytes it was given, in hex.
    int FormatTimeStamp(const unsigned char* packed, char* out, int size) override
    {
        // The offset proves that the time is taken from the end of the packet: "4001" with time
        // bytes fills 10 bytes, so the last four start at 6 and the trace says Format@6/31.
        Log("Format@" + std::to_string(packed - copyBuffer) + "/" + std::to_string(size));
        // Fills the whole buffer and leaves no terminating zero, so the reader must bound the text
        // itself: 31 bytes of x have to come out as 30 characters.
        if (unterminatedTime) {
            std::memset(out, 'x', static_cast<size_t>(size));
            return size;
        }
        return std::snprintf(out, static_cast<size_t>(size), "%02X%02X%02X%02X", packed[0], packed[1], packed[2],
                             packed[3]);
    }
    int ClearStoredBarcodes() override { return Log("Clear"), 1; }
    int EndReadOut() override { return Log("End"), 1; }

    void Log(const std::string& call) { calls += (calls.empty() ? "" : " ") + call; }

private:
    const unsigned char* copyBuffer = nullptr;
};

// None hands over an empty KeepBatch, which does not hold back the clear. The other two supply a
// callback that answers true or false.
enum class Keep { None, Stored, NotStored };

struct ReadCase
{
    const char* name;
    int begin, count, textFlag, timeFlag;
    std::vector<Packet> packets;
    // Only the exact text 1 asks for a clear; the cases with yes, with a blank before the 1 and
    // with an empty text leave the packets in place.
    std::wstring deviceClean;
    Keep keep;
    bool unterminatedTime;
    BarcodeList expected;
    const char* calls;
    std::vector<int> failingOnce = {};
    std::vector<int> skipped = {};
};

// GoogleTest finds this through argument-dependent lookup and prints the case name instead of the
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kTs1("\x01\x02\x03\x04", 4);
const std::string kTs2("\xA0\xB0\xC0\xD0", 4);
// Brings L to 200, which would be -56 if read as a signed char. The packet is 201 bytes long, so
// its time bytes start at 197, the offset in the expected trace.
const std::string kLong(195, '\xE9');  // 200 - 1 - 4 bytes, all above 127

// A failed Begin stops everything, even End; after a good one End comes last in each trace. A copy
// is tried twice before its index goes to skipped. Clear needs deviceClean 1, a batch that Keep
// did not refuse and, when the count is above 0, at least one copied packet. A count of 0 clears
// without asking Keep. Keep must come before Clear, because barcodes cleared first would be lost
// if storing them failed.
const ReadCase kCases[] = {
    {"three packets, both flags", 1, 3, 1, 1,
     {MakePacket("4001", kTs1), MakePacket("40\x1D" "02", kTs2), MakePacket("", kTs1)}, L"1", Keep::Stored, false,
     {{"01020304", "4001"}, {"A0B0C0D0", "40\x1D" "02"}, {"01020304", ""}},
     "Begin Count Text Time Copy0/257 Format@6/31 Copy1/257 Format@7/31 Copy2/257 Format@2/31 Keep(3) Clear End"},
    {"time-stamp flag 0: the whole rest is text", 1, 2, 1, 0, {MakePacket("4001"), MakePacket("ABCDEFGH")}, L"1",
     Keep::None, false, {{"", "4001"}, {"", "ABCDEFGH"}}, "Begin Count Text Time Copy0/257 Copy1/257 Clear End"},
    {"text flag other than 1", 1, 1, 2, 1, {MakePacket("4001", kTs1)}, L"1", Keep::None, false,
     {{"01020304", ""}}, "Begin Count Text Time Copy0/257 Format@6/31 Clear End"},
    {"L of 200 is unsigned", 1, 1, 1, 1, {MakePacket(kLong, kTs2)}, L"0", Keep::None, false, {{"A0B0C0D0", kLong}},
     "Begin Count Text Time Copy0/257 Format@197/31 End"},
    {"copy fails twice for index 1 of 3: skipped, and the rest still clears", 1, 3, 1, 0,
     {MakePacket("A"), std::nullopt, MakePacket("C")}, L"1", Keep::Stored, false, {{"", "A"}, {"", "C"}},
     "Begin Count Text Time Copy0/257 Copy1/257 Copy1/257 Copy2/257 Keep(2) Clear End", {}, {1}},
    {"copy fails once: the second try reads it", 1, 2, 1, 0, {MakePacket("A"), MakePacket("B")}, L"1",
     Keep::Stored, false, {{"", "A"}, {"", "B"}}, "Begin Count Text Time Copy0/257 Copy0/257 Copy1/257 Keep(2) Clear End",
     {0}, {}},
    {"no packet copied: nothing proves the batch safe, no clear", 1, 2, 1, 0, {std::nullopt, std::nullopt}, L"1",
     Keep::Stored, false, {}, "Begin Count Text Time Copy0/257 Copy0/257 Copy1/257 Copy1/257 End", {}, {0, 1}},
    {"begin fails: nothing follows", 0, 1, 1, 1, {MakePacket("A", kTs1)}, L"1", Keep::Stored, false, {}, "Begin"},
    {"count 0 still clears and ends", 1, 0, 1, 1, {}, L"1", Keep::Stored, false, {},
     "Begin Count Text Time Clear End"},
    {"negative count", 1, -2, 1, 1, {}, L"0", Keep::None, false, {}, "Begin Count Text Time End"},
    {"deviceClean 0", 1, 1, 1, 0, {MakePacket("A")}, L"0", Keep::None, false, {{"", "A"}},
     "Begin Count Text Time Copy0/257 End"},
    {"deviceClean yes", 1, 1, 1, 0, {MakePacket("A")}, L"yes", Keep::None, false, {{"", "A"}},
     "Begin Count Text Time Copy0/257 End"},
    {"deviceClean blank then 1", 1, 1, 1, 0, {MakePacket("A")}, L" 1", Keep::None, false, {{"", "A"}},
     "Begin Count Text Time Copy0/257 End"},
    {"deviceClean empty", 1, 1, 1, 0, {MakePacket("A")}, L"", Keep::None, false, {{"", "A"}},
     "Begin Count Text Time Copy0/257 End"},
    {"batch not stored: no clear", 1, 1, 1, 0, {MakePacket("A")}, L"1", Keep::NotStored, false, {{"", "A"}},
     "Begin Count Text Time Copy0/257 Keep(1) End"},
    {"packets too short for their fields", 1, 4, 1, 1, {RawPacket(0), RawPacket(4), RawPacket(5), RawPacket(3)},
     L"0", Keep::None, false, {{"", ""}, {"", ""}, {"5A5A5A5A", ""}, {"", ""}},
     "Begin Count Text Time Copy0/257 Copy1/257 Copy2/257 Format@2/31 Copy3/257 End"},
    {"L of 0 without time stamps", 1, 1, 1, 0, {RawPacket(0)}, L"0", Keep::None, false, {{"", ""}},
     "Begin Count Text Time Copy0/257 End"},
    {"unterminated time text is cut at 30", 1, 1, 1, 1, {MakePacket("A", kTs1)}, L"0", Keep::None, true,
     {{std::string(30, 'x'), "A"}}, "Begin Count Text Time Copy0/257 Format@3/31 End"},
};

class ReadBarcodesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBarcodesTest, CallsTheLibraryInOrderAndDecodesPackets)
{
    const ReadCase& c = GetParam();
    RecordingLibrary library;
    library.begin = c.begin;
    library.count = c.count;
    library.textFlag = c.textFlag;
    library.timeFlag = c.timeFlag;
    library.packets = c.packets;
    library.unterminatedTime = c.unterminatedTime;
    library.failingOnce = c.failingOnce;
    KeepBatch keep;
    // The callback logs into the same trace as the library calls, which is what shows that the
    // batch was handed over before the Clear.
    if (c.keep != Keep::None)
        keep = [&library, &c](const BarcodeList& batch) {
            library.Log("Keep(" + std::to_string(batch.size()) + ")");
            return c.keep == Keep::Stored;
        };

    BarcodeList records;
    const ReadOutcome outcome = ReadBarcodes(library, c.deviceClean, records, keep);

    EXPECT_EQ(library.calls, c.calls);
    EXPECT_EQ(outcome.skipped, c.skipped);
    // The reported result has to agree with the trace, so the read-out can neither claim a clear
    // it did not make nor hide one it did.
    EXPECT_EQ(outcome.cleared, library.calls.find("Clear") != std::string::npos);
    // Stops here on a different length, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(records.size(), c.expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].time, c.expected[i].time) << "record " << i;
        EXPECT_EQ(records[i].data, c.expected[i].data) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBarcodesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique. Two case names that differ in
                             // punctuation alone would therefore collide: "deviceClean 0" becomes
                             // deviceClean_0.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ClearIfUnchanged, ClearsOnlyAScannerWhosePacketsReadBackAsThePostedBatch)
{
    const std::string t1("\x01\x02\x03\x04", 4), t2("\x01\x02\x03\x05", 4);
    // The times are the hex text RecordingLibrary makes of t1 and t2, so the first case matches in
    // both fields. The case with t1 and t2 swapped has the same barcodes and must still count as
    // changed.
    const BarcodeList posted = {{"01020304", "A1"}, {"01020305", "A2"}};
    const struct
    {
        const char* name;
        int open, begin;
        std::vector<Packet> packets;
        LateClear result;
    } cases[] = {
        {"the posted batch", 0, 1, {MakePacket("A1", t1), MakePacket("A2", t2)}, LateClear::Cleared},
        {"refilled with as many others", 0, 1, {MakePacket("B1", t1), MakePacket("B2", t2)}, LateClear::Changed},
        {"the same codes scanned at other times", 0, 1, {MakePacket("A1", t2), MakePacket("A2", t1)},
         LateClear::Changed},
        {"a barcode scanned since", 0, 1, {MakePacket("A1", t1), MakePacket("A2", t2), MakePacket("C1", t2)},
         LateClear::Changed},
        {"a packet that cannot be read", 0, 1, {MakePacket("A1", t1), std::nullopt}, LateClear::Changed},
        {"port gone", -1, 1, {}, LateClear::NotOpened},
        {"read-out refused", 0, 0, {}, LateClear::NotOpened},
    };
    for (const auto& c : cases) {
        RecordingLibrary library;
        library.open = c.open;
        library.begin = c.begin;
        library.packets = c.packets;
        library.count = static_cast<int>(c.packets.size());
        EXPECT_EQ(ClearIfUnchanged(library, {0, "/dev/ttyACM0"}, posted), c.result) << c.name;
        EXPECT_EQ(library.calls.find("Clear") != std::string::npos, c.result == LateClear::Cleared) << c.name;
        // A read-out that began must be ended even when nothing is cleared. Where the port or the
        // read-out did not start, there is nothing to end.
        if (c.result != LateClear::NotOpened)
            EXPECT_EQ(library.calls.substr(library.calls.size() - 3), "End") << c.name;
    }
}
}
