#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/storage/storage_test_util.h"
#include <gtest/gtest.h>

namespace {
class HistoryFileTest : public ::testing::Test
{
protected:
    void SetUp() override { dataHome = IsolateUserData(); }
    wxString HistoryPath(const char* name) const { return dataHome + "/Korvel scanner/history/" + name; }
    const wxDateTime march5{5, wxDateTime::Mar, 2013, 10, 0, 0};
    wxString dataHome;
};

TEST(HistoryFileName, DayMonthYearWithoutLeadingZeros)
{
    EXPECT_EQ(HistoryFileName(wxDateTime(1, wxDateTime::Jan, 2014)), "1_1_2014.xml");
    EXPECT_EQ(HistoryFileName(wxDateTime(31, wxDateTime::Dec, 2013)), "31_12_2013.xml");
}

TEST_F(HistoryFileTest, WritesTheDayFileAndMakesItTheLastOrder)
{
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"05/03/13 10:00:00", "4001"}, {"", "a\"b&c<d>"}}, march5));
    EXPECT_EQ(prefs.lastOrder, HistoryPath("5_3_2013.xml"));
    EXPECT_EQ(ReadFileBytes(prefs.lastOrder),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Barcodes>\n"
              "  <Barcode time=\"05/03/13 10:00:00\" data=\"4001\"/>\n"
              "  <Barcode time=\"\" data=\"a&quot;b&amp;c&lt;d&gt;\"/>\n</Barcodes>\n");
    UserPreferences saved;
    ReadPreferences(saved);
    EXPECT_EQ(saved.lastOrder, prefs.lastOrder);
}

TEST_F(HistoryFileTest, BarcodeBytesSurviveExactly)
{
    const BarcodeList written = {
        {"t", "4001"},
        {"t", std::string("\x1D" "0104012345678901" "\x1D" "10ABC", 23)},  // GS1 group separators
        {"t", std::string("caf\xE9", 4)},                                   // Latin-1, not UTF-8
        {"t", "tab\there\nnew line\r"},
        {"t", "\xC3\xA9t\xC3\xA9"},  // UTF-8 stays readable
        {"t", ""},
        {"t", std::string("\0zero", 5)},
    };
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, written, march5));
    BarcodeList read;
    ASSERT_EQ(ReadLastOrder(prefs, read), 0);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].data, written[i].data) << "record " << i;
        EXPECT_TRUE(read[i].time.empty());
    }
    EXPECT_NE(ReadFileBytes(prefs.lastOrder).find("data=\"\xC3\xA9t\xC3\xA9\""), std::string::npos);
}

TEST_F(HistoryFileTest, SecondUploadOfTheDayKeepsTheFirst)
{
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "first"}}, march5));
    const wxString lastOrder = prefs.lastOrder;
    wxRemoveFile(PreferencesFilePath());  // shows whether the second upload rewrites it
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "second"}}, march5));
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "third"}}, march5));

    EXPECT_EQ(prefs.lastOrder, lastOrder);
    EXPECT_FALSE(wxFileName::FileExists(PreferencesFilePath()));
    BarcodeList read;
    ASSERT_EQ(ReadLastOrder(prefs, read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].data, "third");
    EXPECT_NE(ReadFileBytes(HistoryPath("5_3_2013-1.xml")).find("first"), std::string::npos);
    EXPECT_NE(ReadFileBytes(HistoryPath("5_3_2013-2.xml")).find("second"), std::string::npos);
}

TEST_F(HistoryFileTest, FailedWriteKeepsOldFileAndLastOrder)
{
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "kept"}}, march5));
    const std::string before = ReadFileBytes(prefs.lastOrder);
    prefs.lastOrder = "/elsewhere/1_1_2000.xml";
    GiveToNobody(dataHome);
    chmod(wxFileName(HistoryPath("5_3_2013.xml")).GetPath().fn_str(), 0500);

    std::string log;
    EXPECT_FALSE(RunAsNobody([&] {
        const bool written = WriteHistoryAt(prefs, {{"", "lost?"}}, march5);
        return written || prefs.lastOrder != "/elsewhere/1_1_2000.xml";
    }, &log));
    EXPECT_EQ(ReadFileBytes(HistoryPath("5_3_2013.xml")), before);
    EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
    EXPECT_NE(log.find("The barcodes stay on the scanner."), std::string::npos) << log;
}

TEST_F(HistoryFileTest, ReadLastOrderCases)
{
    UserPreferences prefs;
    BarcodeList read;
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);  // no last order yet
    prefs.lastOrder = HistoryPath("missing.xml");
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);
    prefs.lastOrder = HistoryPath("broken.xml");
    WriteFileBytes(prefs.lastOrder, "<Barcodes><Barcode data='1'>");
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);
    EXPECT_TRUE(read.empty());

    // files written before the raw attribute existed, any root and child names
    prefs.lastOrder = HistoryPath("old.xml");
    WriteFileBytes(prefs.lastOrder, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<X>\n  <Barcode time=\"t\" "
                                    "data=\"4001\"/>\n  <Other data=\"&amp;x\"/>\n  <Barcode time=\"t\"/>\n</X>\n");
    ASSERT_EQ(ReadLastOrder(prefs, read), 0);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].data, "4001");
    EXPECT_EQ(read[1].data, "&x");
    EXPECT_EQ(read[2].data, "");
}
}  // namespace
