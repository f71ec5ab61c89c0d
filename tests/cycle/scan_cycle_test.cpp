// Whole scan cycles through the real window: simulated scanners read through
// the real library binding, orders posted to a shop on 127.0.0.1, the history
// on disk, result boxes and the pages handed to the browser.
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "tests/upload/loopback_servers.h"
#include "ui/browser_launcher.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <wx/button.h>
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

std::string ScannerMemory(const std::vector<std::string>& barcodes)
{
    std::string text = "# simulated scanner\n";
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

std::vector<std::string> Posted(const RecordedRequest& request, const std::string& field)
{
    std::vector<std::string> values;
    const auto range = request.formFields.equal_range(field);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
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
    const char* fieldBefore = "";
    bool saveEnabledBefore = false;
    const char* savedPort = "";
    int status = 200;                   // the shop's answer; 0: nothing listens at its port
    const char* reply = "<reply/>";
    // what the cycle leaves
    const char* field = "";
    bool saveEnabled = false;
    int fieldChanges = 0;               // change notifications from the COM-port field
    bool posted = false;
    std::vector<std::string> seen = {};  // result boxes and pages opened, in order
    bool history = false;
    bool cleared = false;
};

void PrintTo(const CycleCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanCycleCase : public ScanCycleTest, public ::testing::WithParamInterface<CycleCase>
{
};

const std::vector<std::string> batch = {"4001", "40-02"};
const char* const replyPage = "<reply><redirecturl>http://shop.example/order/7</redirecturl></reply>";
}

TEST_P(ScanCycleCase, ReadsRecordsPostsAndReports)
{
    const CycleCase& c = GetParam();
    RecordingServer shop;
    shop.Reply(c.status, c.reply);
    ClosedPort closed;
    WriteConfig(c.status == 0 ? closed.Url() : shop.Url("/api/orders"), c.clean);
    if (c.historyBlocked)
        WriteFileBytes(userData + "/Korvel scanner/history", "a file where the folder belongs");
    std::map<int, std::string> memoryBefore;
    for (size_t i = 0; i < c.scanners.size(); ++i) {
        memoryBefore[c.scanners[i]] = ScannerMemory(i == 0 ? c.barcodes : std::vector<std::string>{"other"});
        WriteFileBytes(ScannerFile(c.scanners[i]), memoryBefore[c.scanners[i]]);
    }

    ASSERT_NO_FATAL_FAILURE(MakeFrame(c.scanners));
    Frame()->settings.preferences.port = c.savedPort;
    Frame()->pComPortText->ChangeValue(c.fieldBefore);
    Frame()->pSaveSettingsButton->Enable(c.saveEnabledBefore);
    {
        DialogAnswerer answerer(seen);
        Frame()->ScanCycle();
    }

    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(Frame()->pComPortText->GetValue(), c.field);
    EXPECT_EQ(Frame()->pSaveSettingsButton->IsEnabled(), c.saveEnabled);
    EXPECT_EQ(portTextEvents, c.fieldChanges);

    const std::vector<RecordedRequest> requests = shop.Requests();
    ASSERT_EQ(requests.size(), c.posted ? 1u : 0u);
    if (c.posted) {
        EXPECT_EQ(Posted(requests[0], "barcodes[]"), c.barcodes);
        EXPECT_EQ(Posted(requests[0], "login"), std::vector<std::string>{"anna"});
        EXPECT_EQ(Posted(requests[0], "password"), std::vector<std::string>{"typed-password"});
    }
    EXPECT_EQ(seen, c.seen);

    BarcodeList recorded;
    EXPECT_EQ(ReadLastOrder(Frame()->settings.preferences, recorded), c.history ? 0 : -1);
    std::vector<std::string> recordedData;
    for (const BarcodeRecord& record : recorded)
        recordedData.push_back(record.data);
    EXPECT_EQ(recordedData, c.history ? c.barcodes : std::vector<std::string>{});

    for (size_t i = 0; i < c.scanners.size(); ++i) {
        const std::string memory = ReadFileBytes(ScannerFile(c.scanners[i]));
        if (i == 0)
            EXPECT_EQ(StoredBarcodes(memory), c.cleared ? std::vector<std::string>{} : c.barcodes);
        else
            EXPECT_EQ(memory, memoryBefore[c.scanners[i]]) << "a scanner other than the lowest was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanCycleCase,
    ::testing::Values(
        CycleCase{.name = "TwoScannersOnlyTheLowestIsShownAndRead", .scanners = {3, 5}, .barcodes = batch,
                  .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1, .posted = true,
                  .seen = {std::string("open: ") + kConfiguredPage}, .history = true, .cleared = true},
        CycleCase{.name = "FieldAlreadyShowsThePortIsLeftAndSaveDisabled", .scanners = {3}, .barcodes = {},
                  .fieldBefore = "/dev/ttyACM3", .saveEnabledBefore = true, .field = "/dev/ttyACM3"},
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
                  .posted = true, .seen = {"box: en Err401"}, .history = true, .cleared = true},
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
                  .seen = {"box: en Err0"}, .history = true, .cleared = true},
        CycleCase{.name = "UnwritableHistoryKeepsTheScannerButStillPosts", .scanners = {3}, .barcodes = batch,
                  .historyBlocked = true, .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true,
                  .fieldChanges = 1, .posted = true, .seen = {"open: http://shop.example/order/7"}},
        CycleCase{.name = "CleanOffRecordsButKeepsTheScanner", .scanners = {3}, .barcodes = batch, .clean = "0",
                  .reply = replyPage, .field = "/dev/ttyACM3", .saveEnabled = true, .fieldChanges = 1,
                  .posted = true, .seen = {"open: http://shop.example/order/7"}, .history = true}),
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
    EXPECT_EQ(Posted(requests[0], "barcodes[]"), std::vector<std::string>{"4001"});
    EXPECT_EQ(Posted(requests[1], "barcodes[]"), std::vector<std::string>{"4002"});
    EXPECT_EQ(seen, (std::vector<std::string>{"box: en Err401", "box: en Err401"}));
    EXPECT_EQ(Frame()->lastArrivedPort, Device(3).c_str());

    // the guard is released: a later notification runs a cycle of its own
    Frame()->OnPortEvent(PortEvent::Arrival, Device(3));
    EXPECT_EQ(discoveries, 3);
    EXPECT_EQ(shop.Requests().size(), 2u);  // the scanner was cleared by the second cycle
}
