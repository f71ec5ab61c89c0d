// The scanner simulator read through the program's real binding: dlopen of
// libcsp2.so beside the test program, memory files in a temporary folder.
#include "scanner/read_barcodes.h"
#include "tests/support/test_env.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/utils.h>

namespace {
// The settings a test leaves out behave as they are written here: a memory file with nothing but
// fail-packets 1 before its barcodes still delivers texts and times.
const char kSettings[] = "text-flag 1\ntime-stamp-flag 1\nfail-open 0\nfail-begin 0\nfail-packets none\n";
const char kBarcodes[] =
    "barcode 2024-05-01 10:20:30 4001\n"
    "barcode 2063-12-31 23:59:59 40\\x1D02\n"  // a group separator
    "barcode 2000-01-01 00:00:00 \\xE9t\\xE9\n";  // Latin-1, not UTF-8

// The escapes in the memory file stand for single bytes, so 40\x1D02 is read as five. The literal
// is split after \x1D because a C++ hex escape would take the 02 as further digits.
const BarcodeList kStored = {
    {"2024-05-01 10:20:30", "4001"}, {"2063-12-31 23:59:59", "40\x1D" "02"}, {"2000-01-01 00:00:00", "\xE9t\xE9"}};

class SimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("scanner-sim");
        // Set before the library is loaded and before a port is opened, so the simulator works in
        // this test's own folder and no test sees the memory files of another.
        wxSetEnv("KORVEL_SCANNER_SIM_DIR", folder);
        library = LoadScannerLibrary();
        // A failure here skips the test body, which would otherwise report failed opens instead of
        // the real cause.
        ASSERT_TRUE(library->IsLoaded());
    }

    wxString MemoryFile(const char* name = "ttyACM0") const { return folder + "/" + name + ".scanner"; }

    /// Opens /dev/<name> and reads it out; the open result goes to opened.
    BarcodeList ReadOut(const std::wstring& deviceClean, int* opened = nullptr, const char* name = "ttyACM0")
    {
        // Stays empty when the port does not open, which looks the same as a scanner without
        // barcodes; a test that must tell them apart passes opened.
        BarcodeList records;
        const int result = library->OpenScannerPort(ScannerPort{0, std::string("/dev/") + name});
        if (opened)
            *opened = result;
        if (result >= 0)
            ReadBarcodes(*library, deviceClean, records);
        return records;
    }

    wxString folder;
    std::unique_ptr<ScannerLibrary> library;
};

TEST_F(SimulatorTest, ReadsTheBytesAndTimesTheFileHoldsAndKeepsThem)
{
    const std::string memory = std::string(kSettings) + kBarcodes;
    WriteFileBytes(MemoryFile(), memory);

    EXPECT_EQ(ReadOut(L"0"), kStored);
    EXPECT_EQ(ReadFileBytes(MemoryFile()), memory);
    EXPECT_EQ(ReadOut(L"0"), kStored);  // unchanged for a second read-out
}

TEST_F(SimulatorTest, ClearingEmptiesTheFileButKeepsItsSwitches)
{
    // Index 7 lies beyond the three barcodes, so the switch disturbs no copy but is there to be
    // found again after the clear.
    WriteFileBytes(MemoryFile(), std::string("text-flag 1\ntime-stamp-flag 1\nfail-packets 7\n") + kBarcodes);

    EXPECT_EQ(ReadOut(L"1"), kStored);
    const std::string after = ReadFileBytes(MemoryFile());
    EXPECT_EQ(after.find("barcode"), std::string::npos) << after;
    EXPECT_NE(after.find("fail-packets 7"), std::string::npos) << after;
    EXPECT_TRUE(ReadOut(L"1").empty());
}

TEST_F(SimulatorTest, FlagsAndFailureSwitchesShapeTheReadOut)
{
    // Packet indices start at 0, so fail-packets 1 loses the second barcode and keeps the first
    // and third. Failing to begin still reports 0 for the open, while a malformed file already
    // fails at the open.
    const struct
    {
        const char* name;
        const char* settings;
        int opened;
        BarcodeList expected;
    } cases[] = {
        {"port cannot be opened", "fail-open 1\n", -1, {}},
        {"begin fails", "fail-begin 1\n", 0, {}},
        {"packet 1 fails", "fail-packets 1\n", 0, {kStored[0], kStored[2]}},
        {"no text", "text-flag 0\n", 0, {{kStored[0].time, ""}, {kStored[1].time, ""}, {kStored[2].time, ""}}},
        {"no time stamps", "time-stamp-flag 0\n", 0, {{"", "4001"}, {"", "40\x1D" "02"}, {"", "\xE9t\xE9"}}},
        {"malformed memory file", "text-flag one\n", -1, {}},
    };
    for (const auto& c : cases) {
        const std::string memory = std::string(c.settings) + kBarcodes;
        WriteFileBytes(MemoryFile(), memory);
        int opened = 0;
        EXPECT_EQ(ReadOut(L"1", &opened), c.expected) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
        // In these cases the open or the begin failed, so even deviceClean 1 must leave the file
        // byte for byte as it was.
        if (c.expected.empty()) {
            EXPECT_EQ(ReadFileBytes(MemoryFile()), memory) << c.name << ": nothing read, nothing cleared";
        }
    }
}

TEST_F(SimulatorTest, PortWithoutMemoryFileCannotBeOpened)
{
    int opened = 0;
    EXPECT_TRUE(ReadOut(L"1", &opened, "ttyACM5").empty());
    EXPECT_EQ(opened, -1);
}

TEST_F(SimulatorTest, ToolFillsShowsAndClearsAScanner)
{
    const std::string tool = KORVEL_SCANNER_SIM_TOOL;
    // The single quotes pass the backslash through the shell untouched, and the tool turns \x1d
    // into one byte.
    ASSERT_EQ(std::system((tool + " add --time '2024-05-01 10:20:30' /dev/ttyUSB3 4001 '40\\x1d02' >/dev/null").c_str()), 0);
    // The tool takes the port with or without /dev/: this reaches the scanner that the line above
    // filled. The time given there is then left out of the records.
    ASSERT_EQ(std::system((tool + " set ttyUSB3 time-stamp-flag 0").c_str()), 0);
    EXPECT_EQ(ReadOut(L"0", nullptr, "ttyUSB3"), (BarcodeList{{"", "4001"}, {"", "40\x1D" "02"}}));

    EXPECT_NE(std::system((tool + " add ttyUSB3 'bad\\q' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " set ttyUSB3 fail-begin maybe 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + " clear ttyUSB3").c_str()), 0);
    EXPECT_TRUE(ReadOut(L"0", nullptr, "ttyUSB3").empty());
    // The tool's clear removes the barcodes but keeps the switch set earlier, as a clear through
    // the library does.
    EXPECT_NE(ReadFileBytes(MemoryFile("ttyUSB3")).find("time-stamp-flag 0"), std::string::npos);
}
}

namespace {
TEST(SimulatorTool, PlugInMistakesAreNamed)
{
    const std::string tool = KORVEL_SCANNER_SIM_TOOL;
    const std::string testbed = MakeTempFolder("testbed").utf8_string(), said = testbed + "/said";
    // The redirection empties the file on each run, so the text checked afterwards comes from the
    // latest command alone.
    const std::string plug = "UMOCKDEV_DIR='" + testbed + "' " + tool + " plug ttyACM0 2>'" + said + "'";
    ASSERT_EQ(std::system(plug.c_str()), 0) << ReadFileBytes(said);
    EXPECT_NE(std::system(plug.c_str()), 0) << "plugged in twice";
    EXPECT_NE(ReadFileBytes(said).find("already plugged in"), std::string::npos) << ReadFileBytes(said);
    // Removes the variable explicitly, because the test program may itself run in an environment
    // that has it set.
    EXPECT_NE(std::system(("env -u UMOCKDEV_DIR " + tool + " plug ttyACM1 2>'" + said + "'").c_str()), 0);
    EXPECT_NE(ReadFileBytes(said).find("UMOCKDEV_DIR"), std::string::npos) << ReadFileBytes(said);
}
}
