// The real program and a simulated USB scanner (umockdev): the scanner plugged
// in while the program runs is read, recorded, cleared and posted to a shop on
// 127.0.0.1, and the program's log (what support reads in the journal when a
// user says "nothing happened") tells each step without the password or a
// barcode. One journey, started from each state the scanner can be in.
#include "tests/app/process.h"
#include "tests/support/test_env.h"
#include "tests/upload/loopback_servers.h"
#include "tools/scanner-simulator/udev_testbed.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <link.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Codes = std::vector<std::string>;

const char kPassword[] = "s3cret-Pw";
// the shop names another page once the start's own scan is over, so each order is seen opening its own
const char kFirstPage[] = "http://shop.example/order/42";
const char kPage[] = "http://shop.example/order/43";
const Codes kAtStart = {"5012345678900", "STARTCODE11"};
const Codes kPluggedIn = {"4006381333931", "SECRETCODE77"};

enum class AtStart { NoScanner, ScannerInUse, ScannerWithABatch };

struct Journey
{
    const char* name;
    AtStart atStart;
    const char* firstCycleEnds;  // in the log once the start's own scan is over
    bool withoutLibcurl;         // libcurl hidden from the program: the order cannot go out
    std::vector<Codes> orders;   // as the shop receives them
    Codes pages;                 // as the browser is asked to open them
    Codes story;                 // in the log, in this order; $SHOP and $DATA stand for this run's
    bool behindTrayIcon;         // a notification area is up first: the window is never shown
};

const Journey kJourneys[] = {
    {"PluggedInWhileRunning", AtStart::NoScanner, "No scanner is plugged in.", false, {kPluggedIn}, {kPage},
     {"Korvel scanner started.", "No scanner is plugged in.", "Scanner found at /dev/ttyACM0.",
      "Read 2 of 2 barcode(s) from the scanner at /dev/ttyACM0.", "Recorded the order 20",
      "Cleared the scanner at /dev/ttyACM0.", "Posted 2 barcode(s) to $SHOP: HTTP status 200.",
      "Opening the order page http://shop.example/order/43 in the browser."}, false},
    // in use elsewhere at start: the user plugs it in again, as the log says
    {"InUseAtStartThenPluggedInAgain", AtStart::ScannerInUse, "The scanner at /dev/ttyACM0 could not be opened", false,
     {kPluggedIn}, {kPage},
     {"could not be opened; it may be in use by another program",
      "Read 2 of 2 barcode(s) from the scanner at /dev/ttyACM0.", "Posted 2 barcode(s) to $SHOP: HTTP status 200."},
     false},
    // the batch read at start was cleared: the second order holds only what was scanned since
    {"ReadAtStartThenRefilledAndPluggedInAgain", AtStart::ScannerWithABatch, "Opening the order page", false,
     {kAtStart, kPluggedIn}, {kFirstPage, kPage},
     {"Posted 2 barcode(s) to $SHOP: HTTP status 200.", "Posted 2 barcode(s) to $SHOP: HTTP status 200."}, false},
    // libcurl is loaded only to post: without it the program still starts, and the order says what to install
    {"WithoutLibcurl", AtStart::NoScanner, "No scanner is plugged in.", true, {}, {},
     {"No scanner is plugged in.", "Recorded the order 20",
      "the HTTP library libcurl could not be loaded", "Install libcurl", "Posted 2 barcode(s) to $SHOP: no answer.",
      "Showing the result message for no answer."},
     false},
    // the hidden window's controls are built only when the scanner needs them; the order still carries the saved account
    {"BehindATrayIconWithTheWindowNeverShown", AtStart::NoScanner, "No scanner is plugged in.", false, {kPluggedIn},
     {kPage},
     {"No scanner is plugged in.", "Read 2 of 2 barcode(s) from the scanner at /dev/ttyACM0.",
      "Posted 2 barcode(s) to $SHOP: HTTP status 200.", "Opening the order page http://shop.example/order/43"},
     true},
};

void PrintTo(const Journey& journey, std::ostream* out) { *out << journey.name; }

std::string Replaced(std::string text, const std::string& token, const std::string& value)
{
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

/// Empty when log tells the story in order; otherwise the first line missing.
std::string FirstUntold(const std::string& log, const Codes& story)
{
    size_t at = 0;
    for (const std::string& line : story) {
        const size_t found = log.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found + line.size();
    }
    return "";
}

std::string ScannerMemory(const Codes& barcodes)
{
    std::string memory = "# simulated scanner\n";
    for (const std::string& barcode : barcodes)
        memory += "barcode 2024-05-01 10:20:30 " + barcode + "\n";
    return memory;
}

Codes Lines(const std::string& text)
{
    Codes lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

/// The file the dynamic loader opens for libcurl, behind its symbolic links.
std::string LibcurlFile()
{
    void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return "";
    link_map* map = nullptr;
    std::string file;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        char* real = realpath(map->l_name, nullptr);
        file = real ? real : "";
        std::free(real);
    }
    dlclose(library);
    return file;
}

/// The program in a folder of its own beside its scanner library and a
/// config/ that points at the shop, as an unpacked build runs.
std::string StageProgram(const std::string& folder, const std::string& webservice,
                         const std::string& redirect = "http://shop.example/orders")
{
    const std::string built = KORVEL_PROGRAM;
    const std::string builtFolder = built.substr(0, built.rfind('/'));
    if (std::system(("cp '" + built + "' '" + folder + "/' && cp -r '" + builtFolder + "/config' '" + folder + "/'")
                        .c_str()) != 0 ||
        symlink(KORVEL_SCANNER_LIBRARY, (folder + "/libcsp2.so").c_str()) != 0)
        return "";
    WriteFileBytes(folder + "/config/config.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KorvelConfig>\n  <URLS>\n"
                   "    <URL type=\"Webservice\" link=\"" + webservice + "\"/>\n"
                   "    <URL type=\"Redirect\" link=\"" + redirect + "\"/>\n"
                   "  </URLS>\n  <DEVICE>\n    <Clean>1</Clean>\n  </DEVICE>\n</KorvelConfig>\n");
    return folder + "/korvel-scanner";
}

/// The user's saved login and an xdg-open that records each page in folder/opened;
/// the environment of a user of folder's own, with the scanner testbed there.
std::vector<std::string> UserOfFolder(const std::string& f)
{
    WriteFileBytes(f + "/data/Korvel scanner/preferences/preferences",
                   std::string("<Preferences><Username>anna</Username><Password>") + kPassword +
                       "</Password></Preferences>\n");
    WriteFileBytes(f + "/path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + f + "/opened'\n");
    chmod((f + "/path/xdg-open").c_str(), 0755);
    mkdir((f + "/udev").c_str(), 0700);
    return {"HOME=" + f, "XDG_DATA_HOME=" + f + "/data", "KORVEL_SCANNER_SIM_DIR=" + f + "/sim",
            "UMOCKDEV_DIR=" + f + "/udev", "PATH=" + f + "/path:/usr/bin:/bin",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

/// What an X tool prints, on the test's display.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

bool WaitUntil(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (done())
            return true;
        usleep(50 * 1000);
    }
    return done();
}

class PlugInJourney : public ::testing::TestWithParam<Journey>
{
};

TEST_P(PlugInJourney, PostsEachBatchOnceOpensItsPageAndTellsTheStoryWithoutSecrets)
{
    const Journey& journey = GetParam();
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
    std::string libcurl;
    if (journey.withoutLibcurl) {
        if (geteuid() != 0)
            GTEST_SKIP() << "hides libcurl in a mount namespace of its own, which needs root";
        libcurl = LibcurlFile();
        ASSERT_FALSE(libcurl.empty()) << "libcurl is not installed here";
    }
    // a notification area on the shared display would change what every other test's program does
    if (journey.behindTrayIcon && !std::getenv("KORVEL_OWN_DISPLAY"))
        GTEST_SKIP() << "runs as scanner.arrival_behind_tray_icon, on a display of its own";

    RecordingServer shop;
    shop.Reply(200, std::string("<reply><redirecturl>") + kFirstPage + "</redirecturl></reply>");
    const std::string shopAddress = shop.Url("/api/orders").utf8_string();
    const std::string f = MakeTempFolder("journey").utf8_string();
    const std::string program = StageProgram(f, shopAddress);
    ASSERT_FALSE(program.empty());
    const std::string testbed = f + "/udev", scanner = f + "/sim/ttyACM0.scanner", opened = f + "/opened";
    const std::vector<std::string> user = UserOfFolder(f);

    std::string error;
    if (journey.atStart == AtStart::ScannerWithABatch)
        WriteFileBytes(scanner, ScannerMemory(kAtStart));
    if (journey.atStart != AtStart::NoScanner)
        ASSERT_TRUE(scanner_sim::PlugScanner(testbed, "ttyACM0", error)) << error;

    std::unique_ptr<ChildProcess> trayer;
    const auto panel = [] { return Shell("xdotool search --classname '^panel$' 2>/dev/null | head -n1"); };
    if (journey.behindTrayIcon) {
        trayer = std::make_unique<ChildProcess>("/usr/bin/trayer", std::vector<std::string>{},
                                                std::vector<std::string>{}, f + "/trayer.log");
        ASSERT_TRUE(WaitUntil([&] { return !panel().empty(); }, 10)) << "trayer did not start";
    }

    // libcurl hidden behind /dev/null, for this program only
    ChildProcess korvel = journey.withoutLibcurl
                              ? ChildProcess("/usr/bin/unshare",
                                             {"--mount", "--", "/bin/sh", "-c",
                                              "mount --bind /dev/null \"$0\" && exec \"$1\"", libcurl, program},
                                             user, f + "/stderr")
                              : ChildProcess(program, {}, user, f + "/stderr");
    ASSERT_TRUE(korvel.WaitForOutput(journey.firstCycleEnds, 60)) << korvel.Output();
    if (journey.behindTrayIcon) {
        ASSERT_TRUE(WaitUntil(
            [&] { return Shell("xwininfo -tree -id " + panel()).find("korvel-scanner") != std::string::npos; }, 10))
            << "the icon never reached the notification area";
    }
    shop.Reply(200, std::string("<reply><redirecturl>") + kPage + "</redirecturl></reply>");

    if (journey.atStart != AtStart::NoScanner)
        ASSERT_TRUE(scanner_sim::UnplugScanner(testbed, "ttyACM0", error)) << error;
    WriteFileBytes(scanner, ScannerMemory(kPluggedIn));
    ASSERT_TRUE(scanner_sim::PlugScanner(testbed, "ttyACM0", error)) << error;

    Codes story;
    for (const std::string& line : journey.story)
        story.push_back(Replaced(Replaced(line, "$SHOP", shopAddress), "$DATA", f + "/data"));
    EXPECT_TRUE(WaitUntil([&] { return FirstUntold(korvel.Output(), story).empty(); }, 60))
        << "missing, or out of order: " << FirstUntold(korvel.Output(), story) << "\nin:\n" << korvel.Output();
    // the browser is started after the log says so
    WaitUntil([&] { return Lines(ReadFileBytes(opened)).size() >= journey.pages.size(); }, 10);
    if (journey.behindTrayIcon) {
        EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Korvel Scanner$' 2>/dev/null"), "")
            << "the window was shown";
    }
    EXPECT_TRUE(korvel.Stop(SIGTERM, 30));
    if (trayer) {
        EXPECT_TRUE(trayer->Stop(SIGTERM, 10));
    }

    EXPECT_EQ(Lines(ReadFileBytes(opened)), journey.pages);
    std::vector<Codes> orders;
    for (const RecordedRequest& order : shop.Requests()) {
        orders.push_back(order.Field("barcodes[]"));
        EXPECT_EQ(order.Field("login"), Codes{"anna"});
        EXPECT_EQ(order.Field("password"), Codes{kPassword});
    }
    EXPECT_EQ(orders, journey.orders);
    EXPECT_EQ(ReadFileBytes(scanner).find("barcode "), std::string::npos) << "recorded, so cleared as config.xml asks";
    const std::string log = korvel.Output();
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    for (const Codes& batch : {kAtStart, kPluggedIn})
        for (const std::string& barcode : batch)
            EXPECT_EQ(log.find(barcode), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(From, PlugInJourney, ::testing::ValuesIn(kJourneys),
                         [](const ::testing::TestParamInfo<Journey>& info) { return std::string(info.param.name); });

// Web addresses may carry a login (http://user:password@host/) or a key in their
// query; the log names each address without them. Only a web page goes to the
// browser, and the log says whose page was unusable.
struct AddressCase
{
    const char* name;
    bool shopAnswers;        // else the address names a port nobody listens on
    std::string reply;       // the shop's reply body to the order
    const char* redirect;    // config.xml's order page
    Codes story;             // in the log, in this order; $SHOP is the address without its secrets
    Codes pages;             // as the browser is asked to open them
    bool browserFails = false;
};

const AddressCase kAddresses[] = {
    {"ShopNotReached", false, "", "http://shop.example/orders",
     {"Upload to $SHOP failed:", "Posted 1 barcode(s) to $SHOP: no answer."}, {}},
    {"ReplyNotXml", true, "thank you", "http://shop.example/orders?session=pageSecret",
     {"Upload to $SHOP: the reply (status 200) is not XML", "Posted 1 barcode(s) to $SHOP: HTTP status 200.",
      "Opening the order page http://shop.example/orders in the browser."},
     {"http://shop.example/orders?session=pageSecret"}},
    {"ReplyPageNotAWebPage", true, "<reply><redirecturl>file:///etc/passwd?x=replySecret</redirecturl></reply>",
     "http://shop.example/orders",
     {"The web shop named no usable page ('file:///etc/passwd'); the page configured in config.xml is used",
      "Opening the order page http://shop.example/orders in the browser."},
     {"http://shop.example/orders"}},
    {"ConfiguredPageNotAWebPage", true, "<reply></reply>", "file:///etc/passwd",
     {"The order page configured in config.xml ('file:///etc/passwd') is not a web address; no page is opened."},
     {}},
    {"ReplyTooLong", true, std::string(2 << 20, 'x'), "http://shop.example/orders?session=pageSecret",
     {"Upload to $SHOP: the reply was longer than", "Posted 1 barcode(s) to $SHOP: HTTP status 200.",
      "Opening the order page http://shop.example/orders in the browser."},
     {"http://shop.example/orders?session=pageSecret"}},
    {"NoBrowserStarts", true, "<reply><redirecturl>http://shop.example/order/9?token=replySecret</redirecturl></reply>",
     "http://shop.example/orders",
     {"Opening the order page http://shop.example/order/9 in the browser.",
      "The page http://shop.example/order/9 could not be opened in a browser"},
     {"http://shop.example/order/9?token=replySecret"}, true},
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class AddressInTheLog : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(AddressInTheLog, NamesNoSecretAndOpensOnlyAWebPage)
{
    const AddressCase& c = GetParam();
    RecordingServer shop;
    shop.Reply(200, c.reply);
    const std::string f = MakeTempFolder("address").utf8_string();
    const std::string plain = c.shopAnswers ? shop.Url("/api/orders").utf8_string() : "http://127.0.0.1:1/api/orders";
    const std::string withSecrets = "http://anna:urlSecret@" + plain.substr(7) + "?key=keySecret#keySecret";
    const std::string program = StageProgram(f, withSecrets, c.redirect);
    ASSERT_FALSE(program.empty());
    const std::vector<std::string> user = UserOfFolder(f);
    if (c.browserFails)  // as xdg-open ends when it finds no browser
        WriteFileBytes(f + "/path/xdg-open", ReadFileBytes(f + "/path/xdg-open") + "exit 3\n");
    WriteFileBytes(f + "/sim/ttyACM0.scanner", ScannerMemory({"4006381333931"}));
    std::string error;
    ASSERT_TRUE(scanner_sim::PlugScanner(f + "/udev", "ttyACM0", error)) << error;

    ChildProcess korvel(program, {}, user, f + "/stderr");
    Codes story;
    for (const std::string& line : c.story)
        story.push_back(Replaced(line, "$SHOP", plain));
    EXPECT_TRUE(WaitUntil([&] { return FirstUntold(korvel.Output(), story).empty(); }, 60))
        << "missing, or out of order: " << FirstUntold(korvel.Output(), story) << "\nin:\n" << korvel.Output();
    WaitUntil([&] { return Lines(ReadFileBytes(f + "/opened")).size() >= c.pages.size(); }, 10);
    EXPECT_TRUE(korvel.Stop(SIGTERM, 30));

    EXPECT_EQ(Lines(ReadFileBytes(f + "/opened")), c.pages);
    const std::string log = korvel.Output();
    for (const char* secret : {"urlSecret", "keySecret", "pageSecret", "replySecret", kPassword})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressInTheLog, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });
}
