// A batch is known by its content. The history cannot be written and the shop
// is slow; while the order waits at the shop the scanner is changed with
// korvel-scanner-sim. The scanner is cleared only when it still holds exactly
// what was posted; a batch the shop took before is left out only when its scan
// times prove it, else the user is asked; the history holds what was posted.
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "storage/order_history.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "tests/upload/loopback_servers.h"
#include "ui/browser_launcher.h"
#include "ui/lumitra_frm.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace {
using Codes = std::vector<std::string>;

/// Runs korvel-scanner-sim on the test's scanner folder; false when it failed.
bool Sim(const std::string& arguments)
{
    return std::system((std::string(KORVEL_SCANNER_SIM) + " " + arguments + " >/dev/null").c_str()) == 0;
}

/// The barcodes a simulated scanner holds, read from its memory file
/// ("barcode DATE TIME DATA" lines).
Codes Held(const wxString& memoryFile)
{
    Codes codes;
    std::istringstream lines(ReadFileBytes(memoryFile));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key, date, time, data;
        if (fields >> key >> date >> time >> data && key == "barcode")
            codes.push_back(data);
    }
    return codes;
}

/// The configuration beside the test binary: this shop, and clear after reading.
void WriteConfig(const RecordingServer& shop)
{
    WriteTestConfig(ThreeLanguages(), {"en.htm"});
    WriteFileBytes(GetConfigFolder() + "config.xml",
                   "<KorvelConfig><URLS><URL type=\"Webservice\" link=\"" + shop.Url("/api/orders").utf8_string() +
                       "\"/></URLS><DEVICE><Clean>1</Clean></DEVICE></KorvelConfig>\n");
}

Codes Posted(const RecordedRequest& request)
{
    return request.Field("barcodes[]");
}

/// Answers the send-again question as told and notes every box's text: the
/// program's own question box as a user would (its button, or closing it when
/// the answer is wxID_OK), the system's boxes through the modal hook.
class Answerer : public wxModalDialogHook
{
public:
    Answerer(int answer, std::vector<std::string>& boxes) : answer(answer), boxes(boxes)
    {
        Register();
        poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AnswerOwnQuestion(); });
        poll.Start(20);
    }
    ~Answerer() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        const std::string text = box ? box->GetMessage().utf8_string() : "";
        boxes.push_back(text);
        return text.find("already took") != std::string::npos ? answer : wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    void AnswerOwnQuestion()
    {
        wxWindow* box = wxWindow::FindWindowByName("question");
        if (!box || !box->IsShown() || box == answered) return;
        answered = box;
        std::string text;
        for (wxWindow* child : box->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child)) text += label->GetLabel().utf8_string();
        boxes.push_back(text);
        auto* button = dynamic_cast<wxButton*>(box->FindWindow(answer));
        if (!button) {
            box->Close();
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, answer);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    int answer;
    std::vector<std::string>& boxes;
    wxTimer poll;
    wxWindow* answered = nullptr;
};

struct ContentCase
{
    const char* name;
    int timeFlag;                       // 0: the scanner keeps no scan times
    const char* whilePosting;           // sim commands while the first order waits at the shop
    Codes heldAfterFirst;               // the scanner after the first cycle
    const char* beforeReplug;           // sim commands before the scanner is plugged in again
    int answer = wxID_OK;               // to the send-again question, if it comes
    bool asked = false;
    Codes secondPost = {};              // empty: nothing posted
    Codes history = {};                 // the last order on disk; empty: none
    Codes leftOut = {};                 // recorded as left out, not sent
};

void PrintTo(const ContentCase& c, std::ostream* out)
{
    *out << c.name;
}

class BatchContent : public ::testing::TestWithParam<ContentCase>
{
};

const char* const kFirst = "add --time '2024-05-01 10:00:00' ttyACM3 A1 A2";
}

TEST_P(BatchContent, ShopScannerAndHistoryHoldWhatWasPosted)
{
    const ContentCase& c = GetParam();
    const wxString userData = IsolateUserData();
    const wxString scanners = MakeTempFolder("scanners");
    wxSetEnv("KORVEL_SCANNER_SIM_DIR", scanners);
    SetBrowserLauncherForTesting([](const wxString&) {});
    RecordingServer shop;
    shop.Reply(200, "<reply/>");
    WriteConfig(shop);
    const wxString history = userData + "/Korvel scanner/history";
    WriteFileBytes(history, "a file where the folder belongs");
    ASSERT_TRUE(Sim("set ttyACM3 time-stamp-flag " + std::to_string(c.timeFlag)) && Sim(kFirst));
    bool changed = false;
    shop.OnRequest([&] { changed = Sim(c.whilePosting); });

    std::vector<std::string> boxes;
    {
        FrameUnderTest frame;
        frame->findScannerPorts = [](std::vector<ScannerPort>& found) {
            found = {{3, "/dev/ttyACM3"}};
            return 1;
        };
        frame->pUnameText->ChangeValue("anna");
        frame->pPasswdText->ChangeValue("pw");
        {
            Answerer answerer(wxID_OK, boxes);
            frame->ScanCycle();
        }
        ASSERT_TRUE(changed) << c.whilePosting;
        ASSERT_EQ(shop.Requests().size(), 1u);
        EXPECT_EQ(Posted(shop.Requests()[0]), (Codes{"A1", "A2"}));
        EXPECT_EQ(Held(scanners + "/ttyACM3.scanner"), c.heldAfterFirst) << "after the first order";

        shop.OnRequest(nullptr);
        ASSERT_TRUE(wxRemoveFile(history));
        ASSERT_TRUE(Sim(c.beforeReplug));
        boxes.clear();
        {
            Answerer answerer(c.answer, boxes);
            frame->OnPortEvent(PortEvent::Arrival, "/dev/ttyACM3");
        }

        const std::vector<RecordedRequest> requests = shop.Requests();
        ASSERT_EQ(requests.size(), c.secondPost.empty() ? 1u : 2u);
        if (!c.secondPost.empty())
            EXPECT_EQ(Posted(requests[1]), c.secondPost);
        EXPECT_EQ(Held(scanners + "/ttyACM3.scanner"), Codes{}) << "the scanner was not cleared";
        const bool asked = !boxes.empty() && boxes[0].find("already took") != std::string::npos;
        EXPECT_EQ(asked, c.asked);
        if (asked)
            EXPECT_NE(boxes[0].find("first 2 barcode(s)"), std::string::npos) << boxes[0];

        BarcodeList recorded;
        ReadLastOrder(frame->settings.preferences, recorded);
        Codes recordedCodes;
        for (const BarcodeRecord& record : recorded)
            recordedCodes.push_back(record.data);
        EXPECT_EQ(recordedCodes, c.history) << "the history holds what was posted";
        Codes leftOut;
        for (const OrderSummary& order : ListOrders()) {
            if (order.outcome != OrderOutcome::LeftOut) continue;
            ASSERT_TRUE(ReadOrderQuietly(order.path, recorded));
            for (const BarcodeRecord& record : recorded) leftOut.push_back(record.data);
        }
        EXPECT_EQ(leftOut, c.leftOut) << "what the user left out is in the history, marked so";
        EXPECT_EQ(CountOrdersNotSent(), 0) << "left out is not waiting to be sent";
    }
    SetBrowserLauncherForTesting(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchContent,
    ::testing::Values(
        // another batch of the same count in the scanner: never cleared by the first order
        ContentCase{"RefilledWithAsManyOthers", 1, "clear ttyACM3 && " KORVEL_SCANNER_SIM
                    " add --time '2024-05-01 11:00:00' ttyACM3 B1 B2",
                    {"B1", "B2"}, "show ttyACM3", wxID_OK, false, {"B1", "B2"}, {"B1", "B2"}},
        ContentCase{"SameCodesScannedAgainAtOtherTimes", 1, "clear ttyACM3 && " KORVEL_SCANNER_SIM
                    " add --time '2024-05-01 11:00:00' ttyACM3 A1 A2",
                    {"A1", "A2"}, "show ttyACM3", wxID_OK, false, {"A1", "A2"}, {"A1", "A2"}},
        // pulled out before it could be cleared: the shop's copy is proven by the scan times
        ContentCase{"TakenBatchProvenByTimesThenANewCode", 1, "set ttyACM3 fail-open 1", {"A1", "A2"},
                    "set ttyACM3 fail-open 0 && " KORVEL_SCANNER_SIM " add ttyACM3 C1", wxID_OK, false,
                    {"C1"}, {"C1"}},
        ContentCase{"TakenBatchProvenByTimesAndNothingNew", 1, "set ttyACM3 fail-open 1", {"A1", "A2"},
                    "set ttyACM3 fail-open 0", wxID_OK, false, {}, {}},
        // no scan times: only the user can tell a re-order of the same articles
        ContentCase{"UntimedTheUserSendsThemAgain", 0, "set ttyACM3 fail-open 1", {"A1", "A2"},
                    "set ttyACM3 fail-open 0 && " KORVEL_SCANNER_SIM " add ttyACM3 C1", wxID_YES, true,
                    {"A1", "A2", "C1"}, {"A1", "A2", "C1"}},
        ContentCase{"UntimedTheUserLeavesThemOut", 0, "set ttyACM3 fail-open 1", {"A1", "A2"},
                    "set ttyACM3 fail-open 0 && " KORVEL_SCANNER_SIM " add ttyACM3 C1", wxID_NO, true, {"C1"},
                    {"C1"}, {"A1", "A2"}},
        ContentCase{"UntimedTheUserLeavesOutAllThereIs", 0, "set ttyACM3 fail-open 1", {"A1", "A2"},
                    "set ttyACM3 fail-open 0", wxID_NO, true, {}, {}, {"A1", "A2"}}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// The history file at its size limit, all of it empty records: a resend reads
// no more than a history ever holds, posts nothing and says why.
TEST(HistoryAtItsSizeLimit, AResendPostsNothingAndTellsTheUser)
{
    const wxString userData = IsolateUserData();
    RecordingServer shop;
    shop.Reply(200, "<reply/>");
    WriteConfig(shop);
    const wxString file = userData + "/16_12_2026.xml";
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Barcodes>", tail = "</Barcodes>\n";
    std::string bytes = head;
    bytes.reserve(64 * 1024 * 1024);
    while (bytes.size() + 4 + tail.size() <= 64 * 1024 * 1024)
        bytes += "<b/>";
    WriteFileBytes(file, bytes + tail);

    FrameUnderTest frame;
    frame->settings.preferences.lastOrder = file;
    std::vector<std::string> boxes;
    wxString logged;
    {
        struct Capture : wxLog
        {
            explicit Capture(wxString& text) : text(text), previous(SetActiveTarget(this)) {}
            ~Capture() override { SetActiveTarget(previous); }
            void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg + "\n"; }
            wxString& text;
            wxLog* previous;
        } capture(logged);
        Answerer answerer(wxID_OK, boxes);
        wxHyperlinkEvent click(frame->pResendLink, frame->pResendLink->GetId(), frame->pResendLink->GetURL());
        frame->pResendLink->HandleWindowEvent(click);
    }
    EXPECT_TRUE(shop.Requests().empty());
    EXPECT_NE(logged.Find(file), wxNOT_FOUND) << logged;
    EXPECT_NE(logged.Find("more elements than such a file ever holds"), wxNOT_FOUND) << logged;
    EXPECT_NE(logged.Find("The last order cannot be sent again."), wxNOT_FOUND) << logged;
}
