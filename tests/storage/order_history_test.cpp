#include "storage/history_file.h"
#include "storage/order_history.h"
#include "storage/xml_text.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <wx/filename.h>
#include <wx/log.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class OrderHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { IsolateUserData(); }
    /// Records an order as the scan cycle does, at the given hour of 16 Dec 2026.
    wxString Record(const BarcodeList& records, int hour)
    {
        EXPECT_TRUE(WriteHistoryAt(prefs, records, wxDateTime(16, wxDateTime::Dec, 2026, hour, 0, 0)));
        return prefs.lastOrder;
    }
    UserPreferences prefs;
};

/// The identity of the order now at path.
wxString IdAt(const wxString& path)
{
    OrderSummary order;
    EXPECT_TRUE(SummariseOrder(path, order)) << path;
    return order.id;
}

bool RecordAt(const wxString& path, int code, const wxDateTime& when)
{
    return RecordOutcome(IdAt(path), path, code, when);
}

struct CodeCase
{
    int code;
    OrderOutcome outcome;
    bool needsSending;
};

class OutcomeCodes : public OrderHistoryTest, public ::testing::WithParamInterface<CodeCase>
{
};
}

// Each upload's result stays with its order, and the last order's barcodes read as before.
TEST_P(OutcomeCodes, AreRecordedWithTheOrderWhichStillResendsAsBefore)
{
    const wxString path = Record({{"16/12/26 09:00:00", "4711"}, {"", "a\"b"}}, 9);
    const wxDateTime attempt(16, wxDateTime::Dec, 2026, 9, 5, 7);
    ASSERT_TRUE(RecordAt(path, GetParam().code, attempt));

    const std::vector<OrderSummary> orders = ListOrders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].outcome, GetParam().outcome);
    EXPECT_EQ(orders[0].status, GetParam().code);
    EXPECT_EQ(orders[0].attempted, attempt);
    EXPECT_EQ(orders[0].recorded, wxDateTime(16, wxDateTime::Dec, 2026, 9, 0, 0));
    EXPECT_EQ(CountOrdersNotSent(), GetParam().needsSending ? 1 : 0);

    BarcodeList last, order;
    ASSERT_EQ(ReadLastOrder(prefs, last), 0);
    EXPECT_EQ(last, (BarcodeList{{"", "4711"}, {"", "a\"b"}}));
    ASSERT_TRUE(ReadOrderQuietly(path, order));
    EXPECT_EQ(order, (BarcodeList{{"16/12/26 09:00:00", "4711"}, {"", "a\"b"}}));
}

INSTANTIATE_TEST_SUITE_P(Codes, OutcomeCodes,
                         ::testing::Values(CodeCase{200, OrderOutcome::Sent, false},
                                           CodeCase{206, OrderOutcome::SentPartly, false},
                                           CodeCase{401, OrderOutcome::Refused, true},
                                           CodeCase{403, OrderOutcome::ShopError, true},
                                           CodeCase{500, OrderOutcome::ShopError, true},
                                           CodeCase{0, OrderOutcome::NotReached, true}),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                             return "Code" + std::to_string(info.param.code);
                         });

// Not-sent orders first, each group newest first; an earlier order of the same
// day keeps its own outcome under its numbered name; older files are unknown.
TEST_F(OrderHistoryTest, ListsNotSentFirstAndKeepsEachOrdersOwnOutcome)
{
    const wxString failed = Record({{"", "4711"}}, 9);
    ASSERT_TRUE(RecordAt(failed, 0, wxDateTime::Now()));
    const wxString sent = Record({{"", "5001"}}, 10);  // keeps the 9 o'clock order as 16_12_2026-1.xml
    ASSERT_TRUE(RecordAt(sent, 200, wxDateTime::Now()));
    const wxString unsent = Record({{"", "6001"}}, 8);  // recorded, never posted
    const wxString older = HistoryFolder() + "/1_12_2026.xml";
    WriteFileBytes(older, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- by hand -->\n<Barcodes>\n"
                          "  <Barcode time=\"\" data=\"1001\"/>\n</Barcodes>\n");

    std::vector<std::pair<wxString, OrderOutcome>> listed;
    for (const OrderSummary& order : ListOrders()) listed.emplace_back(wxFileName(order.path).GetFullName(), order.outcome);
    // the older file's time is its modification time: now, later than all of 16 December
    const std::vector<std::pair<wxString, OrderOutcome>> expected = {
        {"16_12_2026-1.xml", OrderOutcome::NotReached},  // 9 o'clock
        {"16_12_2026.xml", OrderOutcome::NotSent},       // 8 o'clock
        {"1_12_2026.xml", OrderOutcome::Unknown},
        {"16_12_2026-2.xml", OrderOutcome::Sent},        // 10 o'clock
    };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(unsent, HistoryFolder() + "/16_12_2026.xml");
    EXPECT_EQ(CountOrdersNotSent(), 2) << "an order of unknown outcome is not counted";

    BarcodeList order;
    ASSERT_TRUE(RecordAt(older, 200, wxDateTime::Now()));
    ASSERT_TRUE(ReadOrderQuietly(older, order));
    EXPECT_EQ(order, (BarcodeList{{"", "1001"}})) << "recording an outcome changed the barcodes";
}

TEST_F(OrderHistoryTest, AnOrderThatIsNotAnOrderIsReportedNotRewritten)
{
    const wxString path = HistoryFolder() + "/2_12_2026.xml";
    std::string tooMany = "<Barcodes>";  // small on disk, yet more records than ten full scanners
    for (int i = 0; i <= 100000; ++i)
        tooMany += "<b/>";
    tooMany += "</Barcodes>";
    for (const std::string& bytes :
         {std::string("not xml at all"), std::string("<Barcodes><Barcode data='1'>"), tooMany}) {
        WriteFileBytes(path, bytes);
        BarcodeList order;
        wxString why;
        EXPECT_FALSE(ReadOrderQuietly(path, order, &why)) << bytes.substr(0, 40);
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(order.empty());
    }
    WriteFileBytes(path, "not xml at all");
    wxLogNull quiet;
    EXPECT_FALSE(RecordAt(path, 200, wxDateTime::Now()));
    EXPECT_EQ(ReadFileBytes(path), "not xml at all");
}

namespace {
struct RootCase
{
    const char* name;
    std::string before;     // the file as found
    OrderOutcome listed;    // as the list reads it before any outcome is recorded
    bool reason;            // the list says why it reads as unknown
    bool rewritten;         // recording an outcome changes the file
    std::string after;      // then the file exactly; "" when it stays as it was
};

void PrintTo(const RootCase& c, std::ostream* out) { *out << c.name; }

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const std::string kBody = "\n  <Barcode time=\"\" data=\"4711\"/>\n</Barcodes>\n";
const std::string kLong(5000, 'n');  // a root tag past the first 4 KiB

class RootRewrite : public OrderHistoryTest, public ::testing::WithParamInterface<RootCase>
{
};
}

// Recording an outcome touches the outcome and nothing else: other attributes
// keep their quotes and entities, a byte-order mark stays, the barcodes stay.
TEST_P(RootRewrite, KeepsEveryOtherByteOrLeavesTheFileAlone)
{
    const RootCase& c = GetParam();
    const wxString path = HistoryFolder() + "/3_12_2026.xml";
    WriteFileBytes(path, c.before);
    OrderSummary order;
    ASSERT_TRUE(SummariseOrder(path, order));
    EXPECT_EQ(order.outcome, c.listed);
    EXPECT_EQ(!order.problem.empty(), c.reason) << order.problem;
    EXPECT_EQ(CountOrdersNotSent(), NeedsSending(c.listed) ? 1 : 0);

    wxLogNull quiet;
    EXPECT_EQ(RecordOutcome(order.id, path, 0, wxDateTime(3, wxDateTime::Dec, 2026, 9, 5, 7)), c.rewritten);
    const std::string after = c.rewritten ? c.after : c.before;
    std::string expected = after;
    const size_t mark = expected.find("ORDER");
    if (mark != std::string::npos) expected.replace(mark, 5, order.id.utf8_string());
    EXPECT_EQ(ReadFileBytes(path), expected);
    if (!c.rewritten) {
        // kept beside the history, where the list still finds it and says so
        OrderSummary again;
        ASSERT_TRUE(SummariseOrder(path, again));
        EXPECT_EQ(again.outcome, OrderOutcome::NotReached);
        EXPECT_NE(again.problem.Find("outcomes"), wxNOT_FOUND) << again.problem;
        return;
    }
    BarcodeList records;
    ASSERT_TRUE(ReadOrderQuietly(path, records));
    EXPECT_EQ(records, (BarcodeList{{"", "4711"}}));
    OrderSummary again;
    ASSERT_TRUE(SummariseOrder(path, again));
    EXPECT_EQ(again.id, order.id) << "recording an outcome changed the order's identity";
    EXPECT_EQ(again.outcome, OrderOutcome::NotReached);
}

INSTANTIATE_TEST_SUITE_P(
    Roots, RootRewrite,
    ::testing::Values(
        RootCase{"SingleQuotedValueHoldingADoubleQuote",
                 kDecl + "<Barcodes order=\"o1\" note='say \"hi\"' outcome=\"unsent\">" + kBody, OrderOutcome::NotSent,
                 false, true,
                 kDecl + "<Barcodes order=\"o1\" note='say \"hi\"' outcome=\"0\" attempted=\"2026-12-03T09:05:07\">" +
                     kBody},
        RootCase{"EntitiesAndNewlinesInOtherAttributes",
                 kDecl + "<Barcodes\n  order=\"o2\" a=\"x&amp;y&#10;&quot;\"  outcome = 'unsent' b='&lt;'>" + kBody,
                 OrderOutcome::NotSent, false, true,
                 kDecl + "<Barcodes\n  order=\"o2\" a=\"x&amp;y&#10;&quot;\" b='&lt;' outcome=\"0\" "
                         "attempted=\"2026-12-03T09:05:07\">" + kBody},
        RootCase{"ByteOrderMark", "\xEF\xBB\xBF" + kDecl + "<Barcodes order=\"o3\" outcome=\"unsent\">" + kBody,
                 OrderOutcome::NotSent, false, true,
                 "\xEF\xBB\xBF" + kDecl + "<Barcodes order=\"o3\" outcome=\"0\" attempted=\"2026-12-03T09:05:07\">" +
                     kBody},
        RootCase{"RootTagPastTheFirst4KiB",
                 kDecl + "<Barcodes order=\"o4\" note=\"" + kLong + "\" outcome=\"unsent\">" + kBody,
                 OrderOutcome::NotSent, false, true,
                 kDecl + "<Barcodes order=\"o4\" note=\"" + kLong + "\" outcome=\"0\" attempted=\"2026-12-03T09:05:07\">" +
                     kBody},
        RootCase{"OlderFileGetsItsIdentityWritten", kDecl + "<Barcodes>" + kBody, OrderOutcome::Unknown, false, true,
                 kDecl + "<Barcodes order=\"ORDER\" outcome=\"0\" attempted=\"2026-12-03T09:05:07\">" + kBody},
        RootCase{"RepeatedOutcome", kDecl + "<Barcodes outcome=\"unsent\" outcome=\"200\">" + kBody,
                 OrderOutcome::Unknown, true, false, ""},
        RootCase{"OutcomeNotWrittenByTheProgram", kDecl + "<Barcodes order=\"o7\" outcome=\"sent!\">" + kBody,
                 OrderOutcome::Unknown, true, true,
                 kDecl + "<Barcodes order=\"o7\" outcome=\"0\" attempted=\"2026-12-03T09:05:07\">" + kBody}),
    [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

// A disk that cannot take a large order's copy any more: the order stays as it
// was, its outcome goes beside the history, where the list finds it; once the
// file can take outcomes again, the file's own is the one kept.
TEST_F(OrderHistoryTest, AnOutcomeTheOrdersFileCannotTakeIsKeptWhereTheListFindsIt)
{
    BarcodeList many;
    for (int i = 0; i < 300; ++i) many.push_back({"16/12/26 08:55:12", std::string(60, static_cast<char>('a' + i % 26))});
    const wxString path = Record(many, 9);
    const std::string before = ReadFileBytes(path);
    ASSERT_GT(before.size(), 16384u);

    // no file may grow past 8 KiB, as on a nearly full disk
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool recorded;
    {
        wxLogNull quiet;
        recorded = RecordAt(path, 200, wxDateTime(16, wxDateTime::Dec, 2026, 9, 1, 0));
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(recorded);
    EXPECT_EQ(ReadFileBytes(path), before);
    std::vector<OrderSummary> listed = ListOrders();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].outcome, OrderOutcome::Sent);
    EXPECT_NE(listed[0].problem.Find("outcomes"), wxNOT_FOUND) << listed[0].problem;
    EXPECT_EQ(CountOrdersNotSent(), 0);

    ASSERT_TRUE(RecordAt(path, 0, wxDateTime(16, wxDateTime::Dec, 2026, 9, 2, 0)));
    listed = ListOrders();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].outcome, OrderOutcome::NotReached);
    EXPECT_TRUE(listed[0].problem.empty()) << listed[0].problem;
}

// A later order of the same day takes the day's file name: the earlier one is
// still found, and its outcome recorded, by its identity.
TEST_F(OrderHistoryTest, AnOrderIsFoundByItsIdentityAfterItsFileWasRenamed)
{
    wxString first, second;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "4711"}, {"", "4712"}}, wxDateTime(16, wxDateTime::Dec, 2026, 9, 0, 0), &first));
    const wxString dayFile = prefs.lastOrder;
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"", "5001"}}, wxDateTime(16, wxDateTime::Dec, 2026, 10, 0, 0), &second));
    ASSERT_NE(first, second);

    ASSERT_TRUE(RecordOutcome(first, dayFile, 200, wxDateTime::Now()));
    OrderSummary found;
    ASSERT_TRUE(FindOrder(first, dayFile, found));
    EXPECT_EQ(found.path, HistoryFolder() + "/16_12_2026-1.xml");
    EXPECT_EQ(found.outcome, OrderOutcome::Sent);
    ASSERT_TRUE(FindOrder(second, dayFile, found));
    EXPECT_EQ(found.outcome, OrderOutcome::NotSent) << "the outcome landed on the order that took the name";

    ASSERT_TRUE(wxRemoveFile(HistoryFolder() + "/16_12_2026-1.xml"));
    EXPECT_FALSE(FindOrder(first, dayFile, found));
}

// A FIFO (or a link) named like a history file is neither opened nor waited for.
TEST_F(OrderHistoryTest, OnlyRegularFilesAreRead)
{
    Record({{"", "4711"}}, 9);
    const std::string folder = HistoryFolder().utf8_string();
    ASSERT_EQ(mkfifo((folder + "/2_12_2026.xml").c_str(), 0600), 0);
    ASSERT_EQ(symlink((folder + "/16_12_2026.xml").c_str(), (folder + "/3_12_2026.xml").c_str()), 0);
    const std::vector<OrderSummary> orders = ListOrders();  // a blocking open would hang here
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].path, HistoryFolder() + "/16_12_2026.xml");
    EXPECT_EQ(CountOrdersNotSent(), 1);
    BarcodeList records;
    wxString why;
    EXPECT_FALSE(ReadOrderQuietly(HistoryFolder() + "/2_12_2026.xml", records, &why));
    EXPECT_FALSE(why.empty());
}

namespace {
// An order in the encoding named, as the previous version wrote it (no identity on its root) unless root says otherwise.
std::string OrderIn(const char* encoding, const char* root = "<Barcodes>")
{
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + root +
           "\n  <Barcode time=\"16/12/26 08:55:12\" data=\"4711\"/>\n"
           "  <Barcode time=\"16/12/26 08:55:13\" data=\"M\xC3\xBCller\"/>\n</Barcodes>\n";
}

/// utf8 (of characters below U+0800) as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

/// utf8 (of characters below U+0100) as ISO-8859-1.
std::string Latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(utf8[i]);
        out += c >= 0xC0 ? static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F))
                         : static_cast<char>(c);
    }
    return out;
}

const std::string kWithIdentity = "<Barcodes order=\"o1\" recorded=\"2026-12-16T08:56:00\" outcome=\"unsent\">";

struct OddFile
{
    std::string name;   // in the history folder; "/" first for a file elsewhere, named as the last order
    std::string bytes;
};

struct OddFileCase
{
    const char* name;
    std::vector<OddFile> files;
    std::string selected;   // the file of the row the user acts on, as first listed
    bool nextOrder;         // the day's next order arrives before the user acts
    std::string acted;      // the file that holds the order when the user acts
    size_t rows;            // rows listed then
    bool rewritten;         // the outcome goes into that file; else it stays byte for byte
};

void PrintTo(const OddFileCase& c, std::ostream* out) { *out << c.name; }

class OddFiles : public OrderHistoryTest, public ::testing::WithParamInterface<OddFileCase>
{
};
}  // namespace

// Files other tools or earlier versions left: each is one order for good, its
// outcome is written only where it reads back, and nothing outside the history
// is written. The order's own barcodes always read back unchanged.
TEST_P(OddFiles, AreOneOrderEachAndTakeTheirOutcomeOnlyWhereItReadsBack)
{
    const OddFileCase& c = GetParam();
    const wxString outside = MakeTempFolder("outside");
    const auto where = [&](const std::string& name) {
        return name[0] == '/' ? outside + wxString::FromUTF8(name.c_str())
                              : HistoryFolder() + "/" + wxString::FromUTF8(name.c_str());
    };
    for (const OddFile& file : c.files) WriteFileBytes(where(file.name), file.bytes);
    const BarcodeList barcodes = {{"16/12/26 08:55:12", "4711"}, {"16/12/26 08:55:13", "M\xC3\xBCller"}};

    OrderSummary selected;
    ASSERT_TRUE(SummariseOrder(where(c.selected), selected));
    if (c.selected[0] == '/') prefs.lastOrder = where(c.selected);
    if (c.nextOrder) Record({{"", "5001"}}, 10);
    EXPECT_EQ(ListOrders().size(), c.rows);

    OrderSummary found;
    ASSERT_TRUE(FindOrder(selected.id, selected.path, found)) << "the order's identity moved";
    EXPECT_EQ(found.path, where(c.acted));
    BarcodeList shown;
    ASSERT_TRUE(ReadOrderQuietly(found.path, shown));
    EXPECT_EQ(shown, barcodes);
    if (c.selected[0] == '/') {
        BarcodeList last;
        ASSERT_EQ(ReadLastOrder(prefs, last), 0) << "a last order elsewhere is still read";
        EXPECT_EQ(last.size(), 2u);
    }

    const std::string before = ReadFileBytes(found.path);
    if (c.nextOrder) {
        // the copy the next order made carries the identity in its root, in the file's own encoding
        XmlRootStart root;
        XmlProblem problem;
        ASSERT_TRUE(FindXmlRoot(before.data(), before.size(), true, root, problem)) << problem.what;
        const auto order = std::find_if(root.attributes.begin(), root.attributes.end(),
                                        [](const auto& a) { return a.first == "order"; });
        ASSERT_NE(order, root.attributes.end());
        EXPECT_EQ(order->second, selected.id.utf8_string());
    }
    const wxDateTime when(16, wxDateTime::Dec, 2026, 11, 0, 0);
    {
        wxLogNull quiet;
        EXPECT_TRUE(RecordOutcome(selected.id, selected.path, 200, when));
    }
    const std::string after = ReadFileBytes(found.path);
    if (c.rewritten) {
        EXPECT_NE(after, before);
        EXPECT_EQ(after.substr(0, 4), before.substr(0, 4)) << "the file's encoding changed";
        ASSERT_TRUE(ReadOrderQuietly(found.path, shown));
        EXPECT_EQ(shown, barcodes);
    } else {
        EXPECT_EQ(after, before);
    }
    OrderSummary now;
    ASSERT_TRUE(FindOrder(selected.id, found.path, now));
    EXPECT_EQ(now.path, found.path);
    EXPECT_EQ(now.outcome, OrderOutcome::Sent);
    EXPECT_EQ(now.attempted, when);
    EXPECT_EQ(ListOrders().size(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OddFiles,
    ::testing::Values(
        OddFileCase{"Utf16LeWithBom",
                    {{"3_12_2026.xml", Utf16(OrderIn("UTF-16", kWithIdentity.c_str()), false)}},
                    "3_12_2026.xml", false, "3_12_2026.xml", 1, true},
        OddFileCase{"Utf16BeWithBom",
                    {{"16_12_2026.xml", Utf16(OrderIn("UTF-16"), true)}},
                    "16_12_2026.xml", true, "16_12_2026-1.xml", 2, true},
        OddFileCase{"Utf8WithBom", {{"16_12_2026.xml", "\xEF\xBB\xBF" + OrderIn("utf-8")}},
                    "16_12_2026.xml", true, "16_12_2026-1.xml", 2, true},
        OddFileCase{"Iso88591Declared",
                    {{"16_12_2026.xml", Latin1(OrderIn("ISO-8859-1"))}},
                    "16_12_2026.xml", true, "16_12_2026-1.xml", 2, true},
        // a write cut between keeping the day's file and writing the next: the copy
        // that was attempted last speaks for the order, and takes its outcome
        OddFileCase{"TwoFilesOneIdentity",
                    {{"16_12_2026.xml",
                      OrderIn("utf-8", "<Barcodes order=\"o1\" outcome=\"0\" attempted=\"2026-12-16T09:00:00\">")},
                     {"16_12_2026-1.xml",
                      OrderIn("utf-8",
                                           "<Barcodes order=\"o1\" outcome=\"200\" attempted=\"2026-12-16T09:30:00\">")}},
                    "16_12_2026-1.xml", false, "16_12_2026-1.xml", 1, true},
        OddFileCase{"PreviousVersionAcrossANewOrderOfTheDay",
                    {{"16_12_2026.xml", OrderIn("utf-8")}},
                    "16_12_2026.xml", true, "16_12_2026-1.xml", 2, true},
        OddFileCase{"LastOrderOutsideTheHistory", {{"/16_12_2026.xml", OrderIn("utf-8")}},
                    "/16_12_2026.xml", false, "/16_12_2026.xml", 0, false}),
    [](const ::testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

// An outcome the previous version kept aside, under the identity's own name,
// still counts after an upgrade; one kept since takes its place.
TEST_F(OrderHistoryTest, AnOutcomeKeptByThePreviousVersionStillCounts)
{
    const wxString path = HistoryFolder() + "/16_12_2026.xml";
    WriteFileBytes(path, "<Barcodes order=\"20261216T090000-ab12\"><Barcode data=\"1\"/></Barcodes><x/>");
    wxFileName::Mkdir(HistoryFolder() + "/outcomes", 0700, wxPATH_MKDIR_FULL);
    WriteFileBytes(HistoryFolder() + "/outcomes/20261216T090000-ab12.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Outcome order=\"20261216T090000-ab12\" "
                   "outcome=\"200\" attempted=\"2026-12-16T09:30:00\"/>\n");
    OrderSummary order;
    ASSERT_TRUE(SummariseOrder(path, order));
    EXPECT_EQ(order.outcome, OrderOutcome::Sent) << "the order would be offered to send again";

    wxLogNull quiet;
    RecordOutcome(order.id, path, 0, wxDateTime::Now());
    ASSERT_TRUE(SummariseOrder(path, order));
    EXPECT_EQ(order.status, 0);
}

// Outcomes kept beside the history: identities that differ only in letter case
// never share a file, and no name is one Windows keeps for a device.
TEST_F(OrderHistoryTest, KeptOutcomesNeverShareAFileNorTakeADeviceName)
{
    const char* const ids[] = {"CON", "con", "Nul", "com1"};
    int code = 200;
    std::vector<wxString> kept;
    for (const char* id : ids) {
        const wxString path = HistoryFolder() + "/" + id + ".xml";
        // an order no longer well-formed: its outcome can only go aside
        WriteFileBytes(path, std::string("<Barcodes order=\"") + id + "\"><Barcode data=\"1\"/></Barcodes><x/>");
        wxLogNull quiet;
        RecordOutcome(id, path, code, wxDateTime::Now());
        OrderSummary order;
        ASSERT_TRUE(SummariseOrder(path, order));
        EXPECT_EQ(order.status, code) << id;
        const int from = order.problem.Find("outcomes/");
        ASSERT_NE(from, wxNOT_FOUND) << order.problem;
        const wxString name = order.problem.Mid(from + 9).BeforeFirst('\'');
        const wxString device = name.BeforeFirst('.').Upper();
        for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "COM1", "LPT1"})
            EXPECT_NE(device, reserved) << name;
        for (const wxString& other : kept) EXPECT_FALSE(name.IsSameAs(other, false)) << name << " " << other;
        kept.push_back(name);
        code = code == 200 ? 0 : 401;
    }
}
