// Whole scan cycles through the real window: simulated scanners read through
// the real library binding, orders posted to a shop on 127.0.0.1, the history
// on disk, result boxes and the pages handed to the browser.
#include "app/app_log.h"
#include "scanner/port_discovery.h"
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "tests/upload/loopback_servers.h"
#include "tools/scanner-simulator/udev_testbed.h"
#include "ui/browser_launcher.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <umockdev.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/hyperlink.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {
const char* const kConfiguredPage = "http://shop.example/orders";
const char* const kStamp = "2024-05-01 10:20:30";

std::string Device(int number)
{
    return "/dev/ttyACM" + std::to_string(number);
}

std::string ScannerMemory(const std::vector<std::string>& barcodes, const std::string& switches = "")
{
    std::string text = "# simulated scanner\n" + switches;
    for (const std::string& barcode : barcodes)
        text += std::string("barcode ") + kStamp + " " + barcode + "\n";
    return text;
}

/// The barcodes a simulator file still holds (plain ASCII ones, as the tests store).
std::vector<std::string> StoredBarcodes(const std::string& memory)
{
    std::vector<std::string> barcodes;
    std::istringstream lines(memory);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("barcode ", 0) == 0)
            barcodes.push_back(line.substr(std::string("barcode ").size() + std::string(kStamp).size() + 1));
    return barcodes;
}

/// Answers every modal dialog at once and notes it among the other things the
/// user sees, so an unexpected box fails a comparison instead of waiting for a click.
class DialogAnswerer : public wxModalDialogHook
{
public:
    explicit DialogAnswerer(std::vector<std::string>& seen, std::function<void()> whileFirstIsOpen = {})
        : seen(seen), whileFirstIsOpen(std::move(whileFirstIsOpen))
    {
        Register();
    }
    ~DialogAnswerer() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        seen.push_back("box: " + (box ? box->GetMessage() : "dialog " + dialog->GetTitle()).utf8_string());
        if (whileFirstIsOpen) {
            auto run = std::move(whileFirstIsOpen);
            whileFirstIsOpen = nullptr;
            run();
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<std::string>& seen;
    std::function<void()> whileFirstIsOpen;
};

/// The program's own log while it lives: an error reaches the user as a box
/// once the event loop is idle, as after a cycle in the running program.
class ProgramLog
{
public:
    ProgramLog() : previous(wxLog::SetActiveTarget(&log)) {}
    ~ProgramLog() { wxLog::SetActiveTarget(previous); }
    /// What the loop does when it next has nothing to do: boxes for what was logged.
    static void Idle() { wxTheApp->ProcessIdle(); }

private:
    AppLog log;
    wxLog* previous;
};

/// The box a user gets when the cycle could not record the order: the
/// sentences name files only, the whole paths follow on lines of their own.
std::string HistoryBox(const wxString& userData, const std::string& why, const std::string& morePaths = "")
{
    const wxString name = HistoryFileName(wxDateTime::Now());
    const wxString file = userData + "/Korvel scanner/history/" + name;
    return "box: Could not write the order history to '" + name.utf8_string() + "': " + why +
           ". This order is not in the history on this computer. Check that the folder is writable and the disk "
           "is not full.\n\n" + file.utf8_string() + morePaths;
}

class ScanCycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userData = IsolateUserData();
        scannerFolder = MakeTempFolder("scanners");
        wxSetEnv("KORVEL_SCANNER_SIM_DIR", scannerFolder);  // read by the library at every open
        SetBrowserLauncherForTesting([this](const wxString& url) { seen.push_back("open: " + url.utf8_string()); });
    }
    void TearDown() override
    {
        frame.reset();  // before the counters its discovery writes to
        SetBrowserLauncherForTesting(nullptr);
    }

    void WriteConfig(const wxString& webserviceUrl, const std::string& clean = "1")
    {
        WriteTestConfig(ThreeLanguages(), {"en.htm"}, webserviceUrl.utf8_string());
        WriteFileBytes(GetConfigFolder() + "config.xml",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KorvelConfig>\n  <URLS>\n"
                       "    <URL type=\"Webservice\" link=\"" + webserviceUrl.utf8_string() + "\"/>\n"
                       "    <URL type=\"Redirect\" link=\"" + std::string(kConfiguredPage) + "\"/>\n"
                       "  </URLS>\n  <DEVICE>\n    <Clean>" + clean + "</Clean>\n  </DEVICE>\n</KorvelConfig>\n");
    }

    wxString ScannerFile(int number) const { return scannerFolder + "/ttyACM" + std::to_string(number) + ".scanner"; }

    /// Builds the window the way the program does, with discovery answering `ports`.
    void MakeFrame(const std::vector<int>& scannerNumbers)
    {
        frame = std::make_unique<FrameUnderTest>();
        ASSERT_TRUE((*frame)->scannerLibrary->IsLoaded()) << "libcsp2.so beside the test binary";
        std::vector<ScannerPort> ports;
        for (int number : scannerNumbers)
            ports.push_back({number, Device(number)});
        (*frame)->findScannerPorts = [this, ports](std::vector<ScannerPort>& found) {
            ++discoveries;
            found = ports;
            return static_cast<int>(found.size());
        };
        (*frame)->pComPortText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++portTextEvents; });
        // typed, not saved: the order goes with what the fields show
        (*frame)->pUnameText->ChangeValue("anna");
        (*frame)->pPasswdText->ChangeValue("typed-password");
    }

    CLumitraFrm* Frame() const { return frame->frame; }

    wxString userData;
    wxString scannerFolder;
    std::unique_ptr<FrameUnderTest> frame;
    std::vector<std::string> seen;  // boxes and browser launches, in order
    int discoveries = 0;
    int portTextEvents = 0;
};

struct CycleCase
{
    const char* name;
    // the world before the cycle
    std::vector<int> scanners;          // discovery's answer, lowest first; each has a simulator file
    std::vector<std::string> barcodes;  // held by the lowest scanner; the others hold "other"
    const char* clean = "1";
    bool historyBlocked = false;
    int failingPacket = -1;             // the simulator refuses to copy this index, every time
    bool goneDuringPost = false;        // the scanner cannot be opened once the shop has the order
    const char* fieldBefore = "";
    bool saveEnabledBefore = false;
    const char* savedPort = "";
    int status = 200;                   // the shop's answer; 0: nothing listens at its port
    bool noAddress = false;             // config.xml names no web service (the shipped sample)
    const char* reply = "<reply/>";
    // what the cycle leaves
    const char* field = "";
    bool saveEnabled = false;
    int fieldChanges = 0;               // change notifications from the COM-port field
    bool posted = false;
    std::vector<std::string> seen = {};  // result boxes and pages opened, in order
    bool history = false;
    bool cleared = false;
    bool replugPostsAgain = false;      // only a scanner that still holds the batch posts it again
};

void PrintTo(const CycleCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanCycleCase : public ScanCycleTest, public ::testing::WithParamInterface<CycleCase>
{
};

const std::vector<std::string> batch = {"4001", "40-02"};
const char* const kStillOnScanner =
    "Your barcodes are still on the scanner: they could not be recorded on this computer and the web shop did not "
    "take them. Plug the scanner in again when the problem is solved to send them.";
// added to a failed upload's box when the order is in the history
const std::string kKeptInHistory =
    "\n\nThe order is kept in \"Order history...\": select it there and use \"Send again\" when the problem is solved.";
const char* const replyPage = "<reply><redirecturl>http://shop.example/order/7</redirecturl></reply>";
}

TEST_P(ScanCycleCase, ReadsRecordsPostsAndReports)
{
    const CycleCase& c = GetParam();
    RecordingServer shop;
    shop.Reply(c.status, c.reply);
    ClosedPort closed;
    WriteConfig(c.noAddress ? "" : c.status == 0 ? closed.Url() : shop.Url("/api/orders"), c.clean);
    if (c.historyBlocked)
        WriteFileBytes(userData + "/Korvel scanner/history", "a file where the folder belongs");
    std::map<int, std::string> memoryBefore;
    for (size_t i = 0; i < c.scanners.size(); ++i) {
        const std::string switches =
            i == 0 && c.failingPacket >= 0 ? "fail-packets " + std::to_string(c.failingPacket) + "\n" : "";
        memoryBefore[c.scanners[i]] =
            ScannerMemory(i == 0 ? c.barcodes : std::vector<std::string>{"other"}, switches);
        WriteFileBytes(ScannerFile(c.scanners[i]), memoryBefore[c.scanners[i]]);
    }

    if (c.goneDuringPost)
        shop.OnRequest([this, &c] {
            WriteFileBytes(ScannerFile(c.scanners[0]), ScannerMemory(c.barcodes, "fail-open 1\n"));
        });

    ASSERT_NO_FATAL_FAILURE(MakeFrame(c.scanners));
    Frame()->settings.preferences.port = c.savedPort;
    Frame()->pComPortText->ChangeValue(c.fieldBefore);
    Frame()->pSaveSettingsButton->Enable(c.saveEnabledBefore);
    {
        ProgramLog programLog;
        DialogAnswerer answerer(seen);
        Frame()->ScanCycle();
        ProgramLog::Idle();
    }

    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(Frame()->pComPortText->GetValue(), c.field);
    EXPECT_EQ(Frame()->pSaveSettingsButton->IsEnabled(), c.saveEnabled);
    EXPECT_EQ(portTextEvents, c.fieldChanges);

    std::vector<std::string> read = c.barcodes;  // what could be copied from the scanner
    if (c.failingPacket >= 0)
        read.erase(read.begin() + c.failingPacket);
    const std::vector<RecordedRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), c.posted ? 1u : 0u);
    if (c.posted) {
        EXPECT_EQ(requests[0].Field("barcodes[]"), read);
        EXPECT_EQ(requests[0].Field("login"), std::vector<std::string>{"anna"});
        EXPECT_EQ(requests[0].Field("password"), std::vector<std::string>{"typed-password"});
    }
    std::vector<std::string> boxes = c.seen;
    if (c.noAddress)  // the box names the setting and the file to fix, then where the order waits
        boxes[0] += "<URL type=\"Webservice\" link=\"...\"/>\n" + GetConfigFilePath().utf8_string() + kKeptInHistory;
    if (c.historyBlocked)  // after the cycle's own: the loop shows logged errors when it is idle
        boxes.push_back(HistoryBox(userData, "'history' is not a folder",
                                   "\n" + (userData + "/Korvel scanner/history").utf8_string()));
    EXPECT_EQ(seen, boxes);

    BarcodeList recorded;
    EXPECT_EQ(ReadLastOrder(Frame()->settings.preferences, recorded), c.history ? 0 : -1);
    std::vector<std::string> recordedData;
    for (const BarcodeRecord& record : recorded)
        recordedData.push_back(record.data);
    EXPECT_EQ(recordedData, c.history ? read : std::vector<std::string>{});

    for (size_t i = 0; i < c.scanners.size(); ++i) {
        const std::string memory = ReadFileBytes(ScannerFile(c.scanners[i]));
        if (i == 0)
            EXPECT_EQ(StoredBarcodes(memory), c.cleared ? std::vector<std::string>{} : c.barcodes);
        else
            EXPECT_EQ(memory, memoryBefore[c.scanners[i]]) << "a scanner other than the lowest was touched";
    }

    if (c.scanners.empty())
        return;
    // the user plugs the same scanner in again: a batch already safe is never posted twice
    if (c.goneDuringPost) {
        shop.OnRequest(nullptr);
        WriteFileBytes(ScannerFile(c.scanners[0]), ScannerMemory(c.barcodes));
    }
    {
        DialogAnswerer answerer(seen);
        Frame()->OnPortEvent(PortEvent::Arrival, Device(c.scanners[0]));
    }
    EXPECT_EQ(shop.Requests().size(), (c.posted ? 1u : 0u) + (c.replugPostsAgain ? 1u : 0u));
    if (c.goneDuringPost)  // what the shop already has is cleared now, not sent again
        EXPECT_EQ(StoredBarcodes(ReadFileBytes(ScannerFile(c.scanners[0]))), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanCycleCase,
    ::testing::Values(
        CycleCase{.name = "TwoScannersOnlyTheLowestIsShownAndRead", .scanners = {3, 5}, .barcodes = batch,
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {std::string("open: ") + kConfiguredPage}, .history = true, .cleared = true},
        CycleCase{.name = "FieldAlreadyShowsTheSavedPortIsLeftAndSaveDisabled", .scanners = {3}, .barcodes = {},
                  .fieldBefore = "/dev/ttyACM3", .saveEnabledBefore = true, .savedPort = "/dev/ttyACM3",
                  .field = "/dev/ttyACM3"},
        // shown but not saved yet: Save stays offered
        CycleCase{.name = "FieldAlreadyShowsAnUnsavedPortKeepsSaveEnabled", .scanners = {3}, .barcodes = {},
                  .fieldBefore = "/dev/ttyACM3", .saveEnabledBefore = true, .field = "/dev/ttyACM3",
                  .saveEnabled = true},
        CycleCase{.name = "FieldInAnotherCaseIsRewritten", .scanners = {3}, .barcodes = {},
                  .fieldBefore = "/DEV/TTYACM3", .field = "/dev/ttyACM3", .saveEnabled = true,
                  .fieldChanges = 1},
        CycleCase{.name = "NoScannerNoSavedPort", .scanners = {}, .barcodes = {}, .fieldBefore = "/dev/ttyACM3",
                  .saveEnabledBefore = true, .field = "NO COM port selected", .fieldChanges = 1},
        CycleCase{.name = "NoScannerShowsTheSavedPortQuietly", .scanners = {}, .barcodes = {},
                  .fieldBefore = "/dev/ttyACM3", .saveEnabledBefore = true, .savedPort = "/dev/ttyACM4",
                  .field = "/dev/ttyACM4"},
        CycleCase{.name = "EmptyScannerPostsAndRecordsNothing", .scanners = {3}, .barcodes = {},
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1},
        CycleCase{.name = "Accepted", .scanners = {3}, .barcodes = batch, .reply = replyPage,
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {"open: http://shop.example/order/7"}, .history = true, .cleared = true},
        CycleCase{.name = "RefusedIsReportedAndStillRecorded", .scanners = {3}, .barcodes = batch, .status = 401,
                  .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1,
                  .posted = true, .seen = {"box: en Err401" + kKeptInHistory}, .history = true, .cleared = true},
        CycleCase{.name = "PartlyAcceptedReportsThenOpensThePage", .scanners = {3}, .barcodes = batch,
                  .status = 206, .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true,
                  .fieldChanges = 1, .posted = true,
                  .seen = {"box: en Err206", "open: http://shop.example/order/7"}, .history = true,
                  .cleared = true},
        CycleCase{.name = "ReplyWithoutPageOpensTheConfiguredOne", .scanners = {3}, .barcodes = batch,
                  .reply = "<reply><status>ok</status></reply>", .field = "/dev/ttyACM3", .saveEnabled = true,
                  .fieldChanges = 1, .posted = true, .seen = {std::string("open: ") + kConfiguredPage},
                  .history = true, .cleared = true},
        CycleCase{.name = "EmptyPageInTheReplyOpensNothing", .scanners = {3}, .barcodes = batch,
                  .reply = "<reply><redirecturl></redirecturl></reply>", .field = "/dev/ttyACM3",
                  .saveEnabled = true, .fieldChanges = 1, .posted = true, .seen = {}, .history = true,
                  .cleared = true},
        CycleCase{.name = "FilePageInTheReplyOpensTheConfiguredOne", .scanners = {3}, .barcodes = batch,
                  .reply = "<reply><redirecturl>file:///etc/passwd</redirecturl></reply>",
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {std::string("open: ") + kConfiguredPage}, .history = true, .cleared = true},
        // the batch is on disk before the post, so clearing loses nothing even when the shop is away
        CycleCase{.name = "NoShopReportsAndKeepsTheBatchInTheHistory", .scanners = {3}, .barcodes = batch,
                  .status = 0, .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1,
                  .seen = {"box: en Err0" + kKeptInHistory}, .history = true, .cleared = true},
        CycleCase{.name = "NoShopAddressSaysSoNamesTheFileAndKeepsTheBatch", .scanners = {3}, .barcodes = batch,
                  .noAddress = true, .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1,
                  .seen = {"box: No web shop address is set, so your order could not be sent.\nAsk your web shop "
                           "to set its address in the file below.\n\n"},
                  .history = true, .cleared = true},
        // not on disk, but the shop took it: only now may the scanner forget it
        CycleCase{.name = "UnwritableHistoryClearsOnceTheShopTookIt", .scanners = {3}, .barcodes = batch,
                  .historyBlocked = true, .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true,
                  .fieldChanges = 1, .posted = true, .seen = {"open: http://shop.example/order/7"},
                  .cleared = true},
        // the scanner was pulled out before it could be cleared: the shop's copy is the only one
        CycleCase{.name = "UnwritableHistoryAcceptedScannerGoneIsNotPostedAgain", .scanners = {3},
                  .barcodes = batch, .historyBlocked = true, .goneDuringPost = true, .reply = replyPage,
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {"open: http://shop.example/order/7"}},
        CycleCase{.name = "UnwritableHistoryAndPartlyAcceptedClears", .scanners = {3}, .barcodes = batch,
                  .historyBlocked = true, .status = 206, .reply = replyPage, .field = "/dev/ttyACM3",
                  .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {"box: en Err206", "open: http://shop.example/order/7"}, .cleared = true},
        CycleCase{.name = "UnwritableHistoryAndRefusedKeepsTheScannerAndSaysSo", .scanners = {3},
                  .barcodes = batch, .historyBlocked = true, .status = 500, .field = "/dev/ttyACM3",
                  .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {std::string("box: en Err500\n\n") + kStillOnScanner},
                  .replugPostsAgain = true},
        CycleCase{.name = "UnwritableHistoryAndNoShopKeepsTheScannerAndSaysSo", .scanners = {3},
                  .barcodes = batch, .historyBlocked = true, .status = 0, .field = "/dev/ttyACM3",
                  .saveEnabled = true, .fieldChanges = 1,
                  .seen = {std::string("box: en Err0\n\n") + kStillOnScanner}},
        CycleCase{.name = "PacketThatFailsTwiceIsSkippedAndTheRestPostedOnce", .scanners = {3},
                  .barcodes = {"4001", "4002", "4003"}, .failingPacket = 1, .reply = replyPage,
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {"open: http://shop.example/order/7"}, .history = true, .cleared = true},
        CycleCase{.name = "CleanOffRecordsButKeepsTheScanner", .scanners = {3}, .barcodes = batch, .clean = "0",
                  .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1,
                  .posted = true, .seen = {"open: http://shop.example/order/7"},
                  .history = true, .replugPostsAgain = true}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST_F(ScanCycleTest, NotificationsDuringAResultBoxGiveExactlyOneMoreCycleAfterIt)
{
    RecordingServer shop;
    shop.Reply(401, "<reply/>");
    WriteConfig(shop.Url("/api/orders"));
    WriteFileBytes(ScannerFile(3), ScannerMemory({"4001"}));
    ASSERT_NO_FATAL_FAILURE(MakeFrame({3}));

    int cyclesInsideTheBox = -1;
    DialogAnswerer answerer(seen, [&] {
        // the user scans once more and plugs the scanner in again while the box is open
        WriteFileBytes(ScannerFile(3), ScannerMemory({"4002"}));
        Frame()->OnPortEvent(PortEvent::Arrival, Device(3));
        Frame()->OnPortEvent(PortEvent::Arrival, Device(3));
        cyclesInsideTheBox = discoveries;
    });
    Frame()->ScanCycle();

    EXPECT_EQ(cyclesInsideTheBox, 1) << "a cycle ran inside another";
    EXPECT_EQ(discoveries, 2);
    const std::vector<RecordedRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Field("barcodes[]"), std::vector<std::string>{"4001"});
    EXPECT_EQ(requests[1].Field("barcodes[]"), std::vector<std::string>{"4002"});
    EXPECT_EQ(seen, (std::vector<std::string>{"box: en Err401" + kKeptInHistory, "box: en Err401" + kKeptInHistory}));
    EXPECT_EQ(Frame()->lastArrivedPort, Device(3).c_str());

    // the guard is released: a later notification runs a cycle of its own
    Frame()->OnPortEvent(PortEvent::Arrival, Device(3));
    EXPECT_EQ(discoveries, 3);
    EXPECT_EQ(shop.Requests().size(), 2u);  // the scanner was cleared by the second cycle
}

namespace {
/// Runs the event loop until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    for (int waited = 0; waited < milliseconds && !done(); waited += 50)
        loop.DispatchTimeout(50);
    return done();
}

/// The scanner plugged into umockdev's test bed, as the simulator tool does it.
void PlugInScanner(UMockdevTestbed* testbed, const std::string& node)
{
    std::string error;
    EXPECT_TRUE(scanner_sim::PlugScanner(umockdev_testbed_get_root_dir(testbed), node, error)) << error;
}
}

TEST_F(ScanCycleTest, AScannerPluggedInDuringTheResendsBoxIsReadAfterItAndEachOpensItsOwnPage)
{
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
    UMockdevTestbed* testbed = umockdev_testbed_new();
    RecordingServer shop;
    shop.Reply(206, "<reply><redirecturl>http://shop.example/order/resent</redirecturl></reply>");
    WriteConfig(shop.Url("/api/orders"));
    WriteFileBytes(scannerFolder + "/ttyACM0.scanner", ScannerMemory({"4001"}));
    ASSERT_NO_FATAL_FAILURE(MakeFrame({}));
    Frame()->findScannerPorts = [this](std::vector<ScannerPort>& found) {  // udev, as the program asks it
        ++discoveries;
        return FindScannerPorts(found);
    };
    ASSERT_TRUE(WriteHistory(Frame()->settings.preferences, {{kStamp, "1111"}}));

    size_t ordersWhileBoxOpen = 0;
    DialogAnswerer answerer(seen, [&] {
        shop.Reply(200, "<reply><redirecturl>http://shop.example/order/new</redirecturl></reply>");
        PlugInScanner(testbed, "ttyACM0");
        EXPECT_TRUE(PumpUntil([&] { return Frame()->lastArrivedPort == "/dev/ttyACM0"; }))
            << "the window never heard of the scanner";
        ordersWhileBoxOpen = shop.Requests().size();
    });
    wxHyperlinkEvent click(Frame()->pResendLink, Frame()->pResendLink->GetId(), Frame()->pResendLink->GetURL());
    Frame()->pResendLink->HandleWindowEvent(click);

    EXPECT_EQ(ordersWhileBoxOpen, 1u) << "a scan ran inside the resend's box";
    const std::vector<RecordedRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Field("barcodes[]"), std::vector<std::string>{"1111"});
    EXPECT_EQ(requests[1].Field("barcodes[]"), std::vector<std::string>{"4001"});
    EXPECT_EQ(seen, (std::vector<std::string>{"box: en Err206", "open: http://shop.example/order/resent",
                                              "open: http://shop.example/order/new"}));
    g_object_unref(testbed);
}

namespace {
struct BrowserCase
{
    const char* name;
    const char* xdgOpen;  // the script found as xdg-open; nullptr: none on the PATH
    bool opens;
    const char* reason;   // in the log when the page could not be opened
};

// xdg-open without a browser: a screenful of complaints, then status 3
const char* const kNoBrowser =
    "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17; do\n"
    "  echo \"xdg-open: noise line $i: no method available\" >&2\ndone\nexit 3\n";
const char* const kRecording = "#!/bin/sh\nprintf '%s\\n' \"$1\" >\"$KORVEL_TEST_OPENED\"\n";

class BrowserLaunch : public ScanCycleTest, public ::testing::WithParamInterface<BrowserCase>
{
};
}

TEST_P(BrowserLaunch, WithoutABrowserTheUserGetsThePageAndTheLogStaysReadable)
{
    const BrowserCase& c = GetParam();
    const wxString path = MakeTempFolder("path");
    if (c.xdgOpen) {
        WriteFileBytes(path + "/xdg-open", c.xdgOpen);
        ASSERT_EQ(chmod((path + "/xdg-open").fn_str(), 0755), 0);
    }
    const wxString opened = MakeTempFolder("opened") + "/url";
    wxString oldPath;
    wxGetEnv("PATH", &oldPath);
    wxSetEnv("PATH", path);  // nothing else: no real browser can answer
    wxSetEnv("KORVEL_TEST_OPENED", opened);
    SetBrowserLauncherForTesting(nullptr);
    RecordingServer shop;
    shop.Reply(200, replyPage);
    WriteConfig(shop.Url("/api/orders"));
    WriteFileBytes(ScannerFile(3), ScannerMemory(batch));
    ASSERT_NO_FATAL_FAILURE(MakeFrame({3}));

    // what the program writes to its standard error, the session's journal
    const wxString logFile = MakeTempFolder("log") + "/stderr";
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int logFd = open(logFile.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(logFd, 2);
    {
        DialogAnswerer answerer(seen);
        Frame()->ScanCycle();
        PumpUntil([&] { return !seen.empty() || !ReadFileBytes(opened).empty(); });
        PumpUntil([] { return false; }, 500);  // time for anything late, such as a second box
    }
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    close(logFd);
    wxSetEnv("PATH", oldPath);
    const std::string log = ReadFileBytes(logFile);

    ASSERT_EQ(shop.Requests().size(), 1u);
    if (c.opens) {
        EXPECT_EQ(ReadFileBytes(opened), "http://shop.example/order/7\n");
        EXPECT_EQ(seen, std::vector<std::string>{});
    } else {
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "box: Your order was sent, but no web browser could be opened to show it.\n\n"
                            "Open this page in your browser to see the order:\nhttp://shop.example/order/7"}));
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("noise line"), std::string::npos) << "xdg-open's own output reached the log:\n" << log;
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserLaunch,
                         ::testing::Values(BrowserCase{"Opens", kRecording, true, ""},
                                           BrowserCase{"NoBrowser", kNoBrowser, false, "found no browser"},
                                           BrowserCase{"NoXdgOpen", nullptr, false, "xdg-open is not installed"}),
                         [](const ::testing::TestParamInfo<BrowserCase>& info) { return info.param.name; });

// A history folder the user may not write to. Root writes anywhere, so the
// cycle runs in a copy of this test program started as nobody; this process
// plays the shop and looks at the orders it got.
namespace {
const char* const kChildShopUp = "KORVEL_TEST_CHILD_SHOP_UP";

class ReadOnlyHistory : public ScanCycleTest, public ::testing::WithParamInterface<bool>
{
};

/// Runs one test of this program as nobody; its output, or why it could not run.
int RunAsNobody(const std::string& test, const std::vector<std::string>& extraEnv, std::string& output)
{
    char work[] = "/tmp/korvel-nobody-XXXXXX";
    if (!mkdtemp(work) || chown(work, 65534, 65534) != 0)
        return output = "no work folder for nobody", -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // umockdev's test bed is root's; the child reads its scanner by the fake discovery
        if (kv.rfind("LD_PRELOAD=", 0) != 0 && kv.rfind("UMOCKDEV_DIR=", 0) != 0 && kv.rfind("HOME=", 0) != 0 &&
            kv.rfind("XAUTHORITY=", 0) != 0 && kv.rfind("TMPDIR=", 0) != 0)
            env.push_back(kv);
    }
    env.push_back(std::string("HOME=") + work);
    if (const char* auth = std::getenv("XAUTHORITY")) {
        const std::string copy = std::string(work) + "/Xauthority";
        WriteFileBytes(copy, ReadFileBytes(auth));
        if (chown(copy.c_str(), 65534, 65534) != 0)
            return output = "cannot hand the display's key to nobody", -1;
        env.push_back("XAUTHORITY=" + copy);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // nobody runs a copy: the build tree may lie where nobody cannot go (root's own 0700 home).
    // The copy keeps the layout the program reads: config/ and libcsp2.so beside it, etc/ above.
    const std::string exe = wxStandardPaths::Get().GetExecutablePath().utf8_string();
    const std::string binDir = exe.substr(0, exe.rfind('/'));
    const std::string prefix = binDir.substr(0, binDir.rfind('/'));
    const std::string copyDir = std::string(work) + "/program" + binDir.substr(prefix.size());
    const std::string stage = "mkdir -p '" + copyDir + "' && cp -rL '" + binDir + "/.' '" + copyDir + "/' && { [ ! -d '" +
                              prefix + "/etc' ] || cp -rL '" + prefix + "/etc' '" + work + "/program/'; } && chmod -R a+rX '" +
                              work + "/program'";
    if (std::system(stage.c_str()) != 0)
        return output = "cannot copy this test program for nobody: " + stage, -1;
    const std::string self = copyDir + exe.substr(binDir.size());
    const std::string log = std::string(work) + "/child.log";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> envp;
        for (std::string& kv : env)
            envp.push_back(kv.data());
        envp.push_back(nullptr);
        const std::string filter = "--gtest_filter=" + test;
        const char* argv[] = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self.c_str(),
                              filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
        execvpe("setpriv", const_cast<char**>(argv), envp.data());
        _exit(127);
    }
    int status = -1;
    for (int waited = 0; waited < 60000 && waitpid(pid, &status, WNOHANG) == 0; waited += 50)
        usleep(50 * 1000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    output = ReadFileBytes(log);
    std::system(("rm -rf '" + std::string(work) + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

TEST_P(ReadOnlyHistory, AsANormalUserTheShopDecidesWhetherTheScannerIsCleared)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "switches to nobody, which needs root";
    const bool shopUp = GetParam();
    RecordingServer shop;
    shop.Reply(200, replyPage);
    ClosedPort closed;
    WriteConfig(shopUp ? shop.Url("/api/orders") : closed.Url());
    // the child, as nobody, reads the configuration written here
    wxFileName config(wxStandardPaths::Get().GetExecutablePath());
    config.AppendDir("config");
    ASSERT_EQ(chmod(config.GetPath().fn_str(), 0755), 0);
    ASSERT_EQ(chmod((config.GetPathWithSep() + "information").fn_str(), 0755), 0);

    std::string output;
    const int status = RunAsNobody("ScanCycleTest.DISABLED_ReadOnlyHistoryChild",
                                   {std::string(kChildShopUp) + "=" + (shopUp ? "1" : "0")}, output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // one order when the shop is up, replug included; none when it is down
    const std::vector<RecordedRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), shopUp ? 1u : 0u);
    if (shopUp) {
        EXPECT_EQ(requests[0].Field("barcodes[]"), batch);
    }
}

INSTANTIATE_TEST_SUITE_P(Shop, ReadOnlyHistory, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Up" : "Down"; });

// Run by the test above, as nobody, against the configuration it wrote.
TEST_F(ScanCycleTest, DISABLED_ReadOnlyHistoryChild)
{
    ASSERT_NE(geteuid(), 0u) << "root would write into the read-only folder";
    const char* up = std::getenv(kChildShopUp);
    ASSERT_TRUE(up);
    const bool shopUp = std::string(up) == "1";
    const wxString history = userData + "/Korvel scanner/history";
    ASSERT_TRUE(wxFileName::Mkdir(history, 0700, wxPATH_MKDIR_FULL));
    ASSERT_EQ(chmod(history.fn_str(), 0500), 0);
    WriteFileBytes(ScannerFile(3), ScannerMemory(batch));
    ASSERT_NO_FATAL_FAILURE(MakeFrame({3}));

    {
        ProgramLog programLog;
        DialogAnswerer answerer(seen);
        Frame()->ScanCycle();
        ProgramLog::Idle();
        Frame()->OnPortEvent(PortEvent::Arrival, Device(3));  // plugged in again
        ProgramLog::Idle();
    }

    BarcodeList recorded;
    EXPECT_EQ(ReadLastOrder(Frame()->settings.preferences, recorded), -1) << "the folder was writable after all";
    const std::vector<std::string> stored = StoredBarcodes(ReadFileBytes(ScannerFile(3)));
    // what could not be written, where, why and what it means; never silent, never said twice
    const std::string historyBox = HistoryBox(userData, "no new file could be created beside it (Permission denied)");
    if (shopUp) {
        EXPECT_EQ(stored, std::vector<std::string>{});
        EXPECT_EQ(seen, (std::vector<std::string>{"open: http://shop.example/order/7", historyBox}));
    } else {
        EXPECT_EQ(stored, batch);
        const std::string box = std::string("box: en Err0\n\n") + kStillOnScanner;
        EXPECT_EQ(seen, (std::vector<std::string>{box, historyBox, box, historyBox}));
    }
}
