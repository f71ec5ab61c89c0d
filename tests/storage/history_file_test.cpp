/*
 * Checks how orders are written to one history file per day and read back as the last order. The
 * tests write through WriteHistoryAt at a fixed time, then look at the bytes on disk, at the
 * preferences that point to the newest file, and at what ReadLastOrder returns. Expected bytes
 * come either from literals or from a second writer built on wxXmlDocument, so the file format is
 * held to that library's output. Other tests cover several uploads on one day, a folder that
 * refuses writes, and missing, broken or older files.
 */
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/storage/storage_test_util.h"
#include <gtest/gtest.h>
#include <wx/base64.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {
class HistoryFileTest : public ::testing::Test
{
protected:
    // Each test gets its own user data folder, so preferences and history of one test cannot reach
    // another. HistoryPath depends on this having run.
    void SetUp() override { dataHome = IsolateUserData(); }
    wxString HistoryPath(const char* name) const { return dataHome + "/Korvel scanner/history/" + name; }
    // A fixed moment makes the names predictable: the day's file is 5_3_2013.xml.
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
    wxString id;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"05/03/13 10:00:00", "4001"}, {"", "a\"b&c<d>"}}, march5, &id));
    EXPECT_EQ(prefs.lastOrder, HistoryPath("5_3_2013.xml"));
    // Only the part of the id made from the time can be known beforehand; the rest is taken from
    // the returned id when the bytes are compared.
    EXPECT_TRUE(id.StartsWith("20130305T100000-")) << id;
    EXPECT_EQ(ReadFileBytes(prefs.lastOrder),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<Barcodes order=\"" + id.utf8_string() + "\" recorded=\"2013-03-05T10:00:00\" outcome=\"unsent\">\n"
              "  <Barcode time=\"05/03/13 10:00:00\" data=\"4001\"/>\n"
              "  <Barcode time=\"\" data=\"a&quot;b&amp;c&lt;d&gt;\"/>\n</Barcodes>\n");
    // Reads the preferences back from disk, which shows that writing the order also saved them and
    // did not just change prefs in memory.
    UserPreferences saved;
    ReadPreferences(saved);
    EXPECT_EQ(saved.lastOrder, prefs.lastOrder);
}

TEST_F(HistoryFileTest, BarcodeBytesSurviveExactly)
{
    // Literals are split after \x1D because a hex escape would swallow the digits that follow.
    // Explicit lengths keep embedded NUL bytes: 1 + 16 + 1 + 5 gives 23, and "\0zero" would
    // otherwise be an empty string.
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
        // Times were written as "t", yet ReadLastOrder is expected to hand back barcodes without
        // them.
        EXPECT_TRUE(read[i].time.empty());
    }
    // Valid UTF-8 must stand in the data attribute itself, not in the encoded form used for other
    // bytes.
    EXPECT_NE(ReadFileBytes(prefs.lastOrder).find("data=\"\xC3\xA9t\xC3\xA9\""), std::string::npos);
}

/// The bytes wxXmlDocument writes for the order id, recorded at 5 March 2013, 10:00, not sent yet.
std::string OracleBytes(const BarcodeList& records, const wxString& id)
{
    const auto asXml = [](const std::string& bytes, wxString& text) {
        // FromUTF8 gives an empty string for invalid input, so empty text from non-empty bytes
        // means the bytes are not UTF-8.
        text = wxString::FromUTF8(bytes.data(), bytes.size());
        if (text.empty() && !bytes.empty())
            return false;
        for (wxUniChar c : text) {
            const wxUint32 v = c.GetValue();
            // These are the characters XML 1.0 allows. Others, such as 0x1D, cannot appear even as
            // a character reference, so such data needs another form.
            if (!(v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
                  (v >= 0x10000 && v <= 0x10FFFF)))
                return false;
        }
        return true;
    };
    wxXmlDocument doc;
    doc.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "Barcodes");
    root->AddAttribute("order", id);
    root->AddAttribute("recorded", "2013-03-05T10:00:00");
    root->AddAttribute("outcome", "unsent");
    // The document owns the root from here on, and the root owns the children added below, so
    // nothing is deleted by hand.
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;
    for (const BarcodeRecord& record : records) {
        auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Barcode");
        wxString time, data;
        // A time that XML cannot hold is dropped for good; only the barcode data gets a lossless
        // form.
        if (!asXml(record.time, time))
            time.clear();
        const bool plain = asXml(record.data, data);
        node->AddAttribute("time", time);
        // The data attribute is written even when the bytes go to dataBase64. For the bytes 0B 0C
        // the result is data="" followed by dataBase64="Cww=".
        node->AddAttribute("data", plain ? data : wxString());
        if (!plain)
            node->AddAttribute("dataBase64", wxBase64Encode(record.data.data(), record.data.size()));
        // Inserting after the last node keeps the records in order without walking the whole child
        // list for each one, as AddChild does.
        if (last)
            root->InsertChildAfter(node, last);
        else
            root->AddChild(node);
        last = node;
    }
    wxMemoryOutputStream out;
    // The 2 is the indentation step, matching the two spaces before each Barcode in the history
    // file.
    doc.Save(out, 2);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

struct HistoryBytesCase
{
    const char* name;
    BarcodeList records;
};

// Joins the isolated user data of HistoryFileTest with a parameter, so each set of records is
// written into a fresh history.
class HistoryBytes : public HistoryFileTest, public ::testing::WithParamInterface<HistoryBytesCase>
{
};

TEST_P(HistoryBytes, EqualWhatWxXmlDocumentWrites)
{
    UserPreferences prefs;
    wxString id;
    // The id differs from one write to the next, so the one returned here is passed to the oracle;
    // any remaining difference is one of format.
    ASSERT_TRUE(WriteHistoryAt(prefs, GetParam().records, march5, &id));
    EXPECT_EQ(ReadFileBytes(prefs.lastOrder), OracleBytes(GetParam().records, id));
}

// The cases sit on both sides of the choice between plain text and base64: characters of two,
// three and four bytes, 0x7F and U+FFFD stay text, while control bytes and malformed UTF-8 do not.
INSTANTIATE_TEST_SUITE_P(
    Records, HistoryBytes,
    ::testing::Values(
        HistoryBytesCase{"none", {}},
        HistoryBytesCase{"plain", {{"05/03/13 10:00:00", "4001"}, {"05/03/13 10:00:01", "4002"}}},
        HistoryBytesCase{"escapes_and_quotes", {{"<t>&\"'", "a\"b&c<d>e'f]]>g"}}},
        HistoryBytesCase{"tab_cr_lf", {{"\t", "tab\there\nnew line\r\nend\r"}}},
        HistoryBytesCase{"empty_fields", {{"", ""}, {"", "x"}, {"t", ""}}},
        HistoryBytesCase{"utf8_up_to_four_bytes", {{"\xC3\xA9", "\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\xEF\xBF\xBD"}}},
        HistoryBytesCase{"control_bytes", {{"\x01", std::string("\x1D" "0104012345678901" "\x1D" "10ABC", 23)},
                                          {"t", std::string("\0zero", 5)}, {"\x1B[0m", "\x0B\x0C"}}},
        HistoryBytesCase{"not_utf8",
                         {{"caf\xE9", "caf\xE9"},
                          {"t", "\xC0\x80"},               // overlong NUL
                          {"t", "\xED\xA0\x80"},          // a surrogate
                          {"t", "\xF4\x90\x80\x80"},      // past U+10FFFF
                          {"t", "\xEF\xBF\xBE\xEF\xBF\xBF"},  // U+FFFE, U+FFFF
                          {"t", "\xE2\x82"},               // cut short
                          {"t", "\xF8\x88\x80\x80\x80"}}}),  // five bytes
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryFileTest, SecondUploadOfTheDayKeepsTheFirst)
{
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "first"}}, march5));
    const wxString lastOrder = prefs.lastOrder;
    wxRemoveFile(PreferencesFilePath());  // shows whether the second upload rewrites it
    // The newest order always takes the plain day name. This write moves "first" to
    // 5_3_2013-1.xml, and the next one moves "second" to 5_3_2013-2.xml.
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "second"}}, march5));
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "third"}}, march5));

    EXPECT_EQ(prefs.lastOrder, lastOrder);
    // The path of the last order stayed the same, so there was nothing new to save in the
    // preferences.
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
    // A value that no write would produce, so any change to lastOrder by the failing write shows.
    prefs.lastOrder = "/elsewhere/1_1_2000.xml";
    GiveToNobody(dataHome);
    // Mode 0500 lets the owner list and enter the history folder but not create or rename files in
    // it. The write runs as another user because root is not held back by permission bits.
    chmod(wxFileName(HistoryPath("5_3_2013.xml")).GetPath().fn_str(), 0500);

    std::string log;
    EXPECT_FALSE(RunAsNobody([&] {
        const bool written = WriteHistoryAt(prefs, {{"", "lost?"}}, march5);
        // Either a reported success or a changed lastOrder makes the result true and fails the
        // expectation.
        return written || prefs.lastOrder != "/elsewhere/1_1_2000.xml";
    }, &log));
    EXPECT_EQ(ReadFileBytes(HistoryPath("5_3_2013.xml")), before);
    EXPECT_NE(log.find("Permission denied"), std::string::npos) << log;
    EXPECT_NE(log.find("This order is not in the history on this computer."), std::string::npos) << log;
}

TEST_F(HistoryFileTest, ReadLastOrderCases)
{
    UserPreferences prefs;
    BarcodeList read;
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);  // no last order yet
    prefs.lastOrder = HistoryPath("missing.xml");
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);
    prefs.lastOrder = HistoryPath("broken.xml");
    // The elements are never closed; the record seen before the break must not come through
    // either.
    WriteFileBytes(prefs.lastOrder, "<Barcodes><Barcode data='1'>");
    EXPECT_EQ(ReadLastOrder(prefs, read), -1);
    EXPECT_TRUE(read.empty());

    // files written before the raw attribute existed, any root and child names
    prefs.lastOrder = HistoryPath("old.xml");
    // The Other element counts as a record like Barcode does, and one without a data attribute
    // still yields a record, with empty data, so three are expected.
    WriteFileBytes(prefs.lastOrder, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<X>\n  <Barcode time=\"t\" "
                                    "data=\"4001\"/>\n  <Other data=\"&amp;x\"/>\n  <Barcode time=\"t\"/>\n</X>\n");
    ASSERT_EQ(ReadLastOrder(prefs, read), 0);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].data, "4001");
    EXPECT_EQ(read[1].data, "&x");
    EXPECT_EQ(read[2].data, "");
}
}  // namespace
