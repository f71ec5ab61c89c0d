// The history window's rules without a window: the order list over files on
// disk, sending through the real order pipeline to a loopback shop that
// records each order, with a host that answers the question as the case says.
#include "orders/order_list.h"
#include "orders/order_pipeline.h"
#include "storage/history_file.h"
#include "tests/support/test_env.h"
#include "tests/orders/shop_settings.h"
#include "tests/upload/loopback_servers.h"
#include <gtest/gtest.h>
#include <wx/filename.h>

namespace {
/// The window's part: asks as told, lists anew when an outcome was recorded.
class Window : public QuietOrderHost, public OrderListHost
{
public:
    OrderPipeline* pipeline = nullptr;
    OrderList* list = nullptr;
    std::vector<std::string> asked;

    bool AskSendTakenAgain(size_t, const wxDateTime&) override { return false; }
    bool AskSendSentAgain(const OrderSummary& order) override
    {
        asked.push_back(wxFileName(order.path).GetFullName().utf8_string());
        return false;
    }
    void OrdersChanged() override { list->Reload(); }
    bool Sending() const override { return pipeline->Busy(); }
    void SendAgain(const OrderSummary& order, const BarcodeList& records) override { pipeline->SendAgain(order, records); }
};

void WaitUntilIdle(OrderList& list)
{
    for (int i = 0; i < 1000 && list.Busy(); ++i) list.Poll(std::chrono::milliseconds(20));
    ASSERT_FALSE(list.Busy());
}

std::string Order(const std::string& root, const std::string& data)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + root + "\n  <Barcode time=\"16/12/26 08:55:12\" data=\"" +
           data + "\"/>\n</Barcodes>\n";
}

struct File
{
    std::string name, bytes;
};

enum class Meanwhile { Nothing, NewOrderOfTheDay, SecondClick };

struct ListCase
{
    const char* name;
    std::vector<File> files;
    std::string selected;       // the file whose row the user selects
    Meanwhile meanwhile;        // before the list is read again and "Send again" pressed
    size_t rows;                // rows then
    std::string shown;          // the file whose barcodes are shown and acted on
    std::vector<std::string> alsoIn;  // the other files the row names
    std::vector<std::string> asked;   // "send it once more?" asked of these files
    std::vector<std::string> posted;  // each order the shop got
    OrderOutcome outcome;       // of the shown file afterwards
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class OrderListRules : public ::testing::TestWithParam<ListCase>
{
};
}  // namespace

TEST_P(OrderListRules, ActOnTheOrderShownAndOnlyOnce)
{
    const ListCase& c = GetParam();
    IsolateUserData();
    for (const File& file : c.files) WriteFileBytes(HistoryFolder() + "/" + file.name, file.bytes);
    RecordingServer shop;
    shop.Reply(200, "<reply/>");
    ShopSettings parts(shop);
    AppSettings& settings = parts.settings;
    Window window;
    OrderPipeline pipeline(window, settings, parts.library, parts.findPorts);
    OrderList list(window);
    window.pipeline = &pipeline;
    window.list = &list;
    const auto name = [](const wxString& path) { return wxFileName(path).GetFullName().utf8_string(); };

    list.Reload();
    WaitUntilIdle(list);
    int row = -1;
    for (size_t i = 0; i < list.Rows(); ++i)
        if (name(list.Order(i).path) == c.selected) row = static_cast<int>(i);
    ASSERT_NE(row, -1) << c.selected << " is not listed";
    list.Select(row);
    WaitUntilIdle(list);
    const wxString id = list.Order(row).id;

    if (c.meanwhile == Meanwhile::NewOrderOfTheDay) {
        ASSERT_TRUE(WriteHistoryAt(settings.preferences, {{"", "5001"}}, wxDateTime(16, wxDateTime::Dec, 2026, 10, 0, 0)));
        list.Reload();
        WaitUntilIdle(list);
    }
    ASSERT_EQ(list.Rows(), c.rows);
    ASSERT_NE(list.Selected(), -1);
    EXPECT_EQ(list.Order(list.Selected()).id, id) << "the selection moved to another order";
    ASSERT_NE(list.Shown(), nullptr);
    EXPECT_EQ(name(list.Shown()->path), c.shown);
    std::vector<std::string> alsoIn;
    for (const wxString& path : list.Order(list.Selected()).alsoIn) alsoIn.push_back(name(path));
    EXPECT_EQ(alsoIn, c.alsoIn);

    const wxString shownPath = list.Shown()->path;
    EXPECT_TRUE(list.SendAgain());
    if (c.meanwhile == Meanwhile::SecondClick) EXPECT_FALSE(list.SendAgain()) << "a second click before the outcome is listed";
    WaitUntilIdle(list);

    std::vector<std::string> posted;
    for (const RecordedRequest& request : shop.Requests()) {
        std::string joined;
        for (const std::string& code : request.Field("barcodes[]")) joined += (joined.empty() ? "" : " ") + code;
        posted.push_back(joined);
    }
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(window.asked, c.asked);
    OrderSummary after;
    ASSERT_TRUE(SummariseOrder(shownPath, after));
    EXPECT_EQ(after.outcome, c.outcome);
    EXPECT_EQ(list.Order(list.Selected()).id, id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderListRules,
    ::testing::Values(
        // the day a user upgrades: an order of the previous version, then the day's next order
        ListCase{"SelectionKeptAcrossANewOrderOfTheDay",
                 {{"16_12_2026.xml", Order("<Barcodes>", "4711")},
                  {"15_12_2026.xml", Order("<Barcodes order=\"o2\" outcome=\"0\">", "6001")}},
                 "16_12_2026.xml", Meanwhile::NewOrderOfTheDay, 3, "16_12_2026-1.xml", {}, {}, {"4711"},
                 OrderOutcome::Sent},
        ListCase{"OneRowPerIdentityTheSentFileAsks",
                 {{"16_12_2026.xml", Order("<Barcodes order=\"o1\" outcome=\"0\" attempted=\"2026-12-16T09:00:00\">", "4711")},
                  {"16_12_2026-1.xml",
                   Order("<Barcodes order=\"o1\" outcome=\"200\" attempted=\"2026-12-16T09:30:00\">", "4711")}},
                 "16_12_2026-1.xml", Meanwhile::Nothing, 1, "16_12_2026-1.xml", {"16_12_2026.xml"},
                 {"16_12_2026-1.xml"}, {}, OrderOutcome::Sent},
        ListCase{"OneRowPerIdentityTheUnsentFileSendsOnce",
                 {{"16_12_2026.xml", Order("<Barcodes order=\"o1\" outcome=\"0\" attempted=\"2026-12-16T09:30:00\">", "4711")},
                  {"16_12_2026-1.xml",
                   Order("<Barcodes order=\"o1\" outcome=\"200\" attempted=\"2026-12-16T09:00:00\">", "4711")}},
                 "16_12_2026.xml", Meanwhile::Nothing, 1, "16_12_2026.xml", {"16_12_2026-1.xml"}, {}, {"4711"},
                 OrderOutcome::Sent},
        ListCase{"SendAgainIgnoredUntilTheOutcomeIsListed",
                 {{"16_12_2026.xml", Order("<Barcodes order=\"o1\" outcome=\"0\">", "4711")}}, "16_12_2026.xml",
                 Meanwhile::SecondClick, 1, "16_12_2026.xml", {}, {}, {"4711"}, OrderOutcome::Sent}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });
