// The order pipeline's rules without a window: a host that answers as the
// case says, the history on disk and a loopback shop that records each order.
#include "orders/order_pipeline.h"
#include "storage/history_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/orders/shop_settings.h"
#include "tests/upload/loopback_servers.h"
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {
using Codes = std::vector<std::string>;

/// Answers the pipeline's questions as told and remembers what it was asked.
class Host : public QuietOrderHost
{
public:
    bool sendSentAgain = false;
    std::function<void()> insideReport;  // what the user does while the result shows
    std::vector<std::string> asked, reported;

    bool AskSendTakenAgain(size_t, const wxDateTime&) override { return true; }
    bool AskSendSentAgain(const OrderSummary& order) override
    {
        asked.push_back(order.id.utf8_string());
        return sendSentAgain;
    }
    void ReportUpload(int code, const wxString&, const wxString& addition) override
    {
        reported.push_back(std::to_string(code) + " " + addition.utf8_string());
        if (insideReport) {
            auto again = std::move(insideReport);  // once
            again();
        }
    }
};

enum class Start { NotReached, Sent };
enum class Meanwhile { Nothing, LaterOrderTakesTheName, FileDeleted };
enum class Nested { Nothing, SendAgainSame, ResendLast };

struct PipelineCase
{
    const char* name;
    Start start;              // the order's outcome so far
    Meanwhile meanwhile;      // between listing it and "Send again"
    bool answer;              // to "send an order the shop took once more?"
    Nested nested;            // clicked while the result of the first post shows
    Codes posted;             // every order the shop got, joined
    bool asked;
    OrderOutcome outcome;     // the order's outcome afterwards
    const char* logSays;      // "" for nothing in particular
    bool viaResend = false;   // "Resend Last Order" rather than "Send again"
};

void PrintTo(const PipelineCase& c, std::ostream* out) { *out << c.name; }

class Pipeline : public ::testing::TestWithParam<PipelineCase>
{
};
}

TEST_P(Pipeline, SendsTheListedOrderOnceAndRecordsItsOutcomeOnIt)
{
    const PipelineCase& c = GetParam();
    IsolateUserData();
    RecordingServer shop;
    shop.Reply(500, "");
    ShopSettings parts(shop);
    AppSettings& settings = parts.settings;
    Host host;
    host.sendSentAgain = c.answer;
    OrderPipeline pipeline(host, settings, parts.library, parts.findPorts);

    wxString id;
    ASSERT_TRUE(WriteHistoryAt(settings.preferences, {{"", "4711"}, {"", "4712"}},
                               wxDateTime(16, wxDateTime::Dec, 2026, 9, 0, 0), &id));
    ASSERT_TRUE(RecordOutcome(id, settings.preferences.lastOrder, c.start == Start::Sent ? 200 : 0, wxDateTime::Now()));
    OrderSummary listed;
    ASSERT_TRUE(FindOrder(id, settings.preferences.lastOrder, listed));
    BarcodeList records;
    ASSERT_TRUE(ReadOrderQuietly(listed.path, records));
    if (c.meanwhile == Meanwhile::LaterOrderTakesTheName)
        ASSERT_TRUE(WriteHistoryAt(settings.preferences, {{"", "5001"}}, wxDateTime(16, wxDateTime::Dec, 2026, 10, 0, 0)));
    if (c.meanwhile == Meanwhile::FileDeleted) ASSERT_TRUE(wxRemoveFile(listed.path));

    shop.Reply(200, "<reply/>");
    if (c.nested == Nested::SendAgainSame)
        host.insideReport = [&] { pipeline.SendAgain(listed, records); };
    else if (c.nested == Nested::ResendLast)
        host.insideReport = [&] { pipeline.ResendLastOrder(); };
    LogCapture log;
    if (c.viaResend)
        pipeline.ResendLastOrder();
    else
        pipeline.SendAgain(listed, records);

    Codes posted;
    for (const RecordedRequest& request : shop.Requests()) {
        std::string joined;
        for (const std::string& code : request.Field("barcodes[]")) joined += (joined.empty() ? "" : " ") + code;
        posted.push_back(joined);
    }
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(!host.asked.empty(), c.asked);
    OrderSummary after;
    if (c.meanwhile != Meanwhile::FileDeleted) {
        ASSERT_TRUE(FindOrder(id, listed.path, after));
        EXPECT_EQ(after.outcome, c.outcome);
    }
    if (c.meanwhile == Meanwhile::LaterOrderTakesTheName) {
        ASSERT_TRUE(SummariseOrder(settings.preferences.lastOrder, after));
        EXPECT_EQ(after.outcome, OrderOutcome::NotSent) << "the later order got the outcome";
    }
    EXPECT_NE(log.text.Find(c.logSays), wxNOT_FOUND) << log.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pipeline,
    ::testing::Values(
        PipelineCase{"NotReachedIsSent", Start::NotReached, Meanwhile::Nothing, false, Nested::Nothing,
                     {"4711 4712"}, false, OrderOutcome::Sent, ""},
        PipelineCase{"ALaterOrderTookItsFileName", Start::NotReached, Meanwhile::LaterOrderTakesTheName, false,
                     Nested::Nothing, {"4711 4712"}, false, OrderOutcome::Sent, ""},
        PipelineCase{"SentOrderDeclinedIsNotPosted", Start::Sent, Meanwhile::Nothing, false, Nested::Nothing, {},
                     true, OrderOutcome::Sent, "was not sent again"},
        PipelineCase{"SentOrderConfirmedIsPostedOnce", Start::Sent, Meanwhile::Nothing, true, Nested::Nothing,
                     {"4711 4712"}, true, OrderOutcome::Sent, ""},
        PipelineCase{"SecondClickDuringTheUploadDoesNothing", Start::NotReached, Meanwhile::Nothing, false,
                     Nested::SendAgainSame, {"4711 4712"}, false, OrderOutcome::Sent, "Send again was ignored"},
        PipelineCase{"ResendDuringTheUploadDoesNothing", Start::NotReached, Meanwhile::Nothing, false,
                     Nested::ResendLast, {"4711 4712"}, false, OrderOutcome::Sent, "Resend Last Order was ignored"},
        PipelineCase{"ResentSentOrderDeclinedIsNotPosted", Start::Sent, Meanwhile::Nothing, false, Nested::Nothing,
                     {}, true, OrderOutcome::Sent, "was not sent again", true},
        PipelineCase{"ResentSentOrderConfirmedIsPostedOnce", Start::Sent, Meanwhile::Nothing, true, Nested::Nothing,
                     {"4711 4712"}, true, OrderOutcome::Sent, "Resending the last order", true},
        PipelineCase{"ResentNotReachedOrderIsPostedWithoutAsking", Start::NotReached, Meanwhile::Nothing, false,
                     Nested::Nothing, {"4711 4712"}, false, OrderOutcome::Sent, "Resending the last order", true},
        PipelineCase{"FileDeletedSaysItIsGone", Start::NotReached, Meanwhile::FileDeleted, false, Nested::Nothing,
                     {"4711 4712"}, false, OrderOutcome::Sent, "is gone from the order history"}),
    [](const ::testing::TestParamInfo<PipelineCase>& info) { return std::string(info.param.name); });

// A last order the preferences name outside the history (another setup's, or
// edited by hand) is not in the order history window: a failed resend says
// where it waits instead, and its file stays as it was.
TEST(LastOrderOutside, AFailedResendPointsAtItsFileNotAtTheHistory)
{
    IsolateUserData();
    RecordingServer shop;
    shop.Reply(500, "");
    ShopSettings parts(shop);
    Host host;
    OrderPipeline pipeline(host, parts.settings, parts.library, parts.findPorts);
    ASSERT_TRUE(WriteHistoryAt(parts.settings.preferences, {{"", "4711"}},
                               wxDateTime(16, wxDateTime::Dec, 2026, 9, 0, 0)));
    const wxString outside = wxFileName::CreateTempFileName("korvel-last-order");
    ASSERT_TRUE(wxCopyFile(parts.settings.preferences.lastOrder, outside));
    parts.settings.preferences.lastOrder = outside;
    const std::string before = ReadFileBytes(outside);

    pipeline.ResendLastOrder();

    EXPECT_EQ(host.reported, std::vector<std::string>{"500 LastOrderOutsideHistory"});
    EXPECT_EQ(ReadFileBytes(outside), before);
    wxRemoveFile(outside);
}
