// The real program's log for a scanner plugged in while it runs: what support
// reads in the journal when a user says "nothing happened". Runs under
// umockdev-wrapper; the program inherits the test bed and sees the plug-in.
#include "tests/app/process.h"
#include "tests/support/test_env.h"
#include "tests/upload/loopback_servers.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>
#include <wx/filename.h>

namespace {
const char* const kPassword = "s3cret-Pw";
const char* const kBarcodes[] = {"4006381333931", "SECRETCODE77"};

void CopyFile(const std::string& from, const wxString& to, int mode = 0644)
{
    WriteFileBytes(to, ReadFileBytes(from));
    chmod(to.fn_str(), mode);
}

/// A copy of the program in a folder of its own, with its configuration and
/// scanner library beside it, as an unpacked build runs.
wxString StageProgram(const wxString& folder, const wxString& shopUrl)
{
    const wxString bin = folder + "/bin";
    CopyFile(KORVEL_PROGRAM, bin + "/korvel-scanner", 0755);
    symlink(KORVEL_CSP2, (bin + "/libcsp2.so").fn_str());
    const std::string source = KORVEL_SOURCE_CONFIG;
    CopyFile(source + "/languages.xml", bin + "/config/languages.xml");
    CopyFile(source + "/information/en.htm", bin + "/config/information/en.htm");
    CopyFile(source + "/logo.png", bin + "/config/logo.png");
    WriteFileBytes(bin + "/config/config.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KorvelConfig>\n  <URLS>\n"
                   "    <URL type=\"Webservice\" link=\"" + shopUrl.utf8_string() + "\"/>\n"
                   "    <URL type=\"Redirect\" link=\"http://shop.example/orders\"/>\n"
                   "  </URLS>\n  <DEVICE>\n    <Clean>1</Clean>\n  </DEVICE>\n</KorvelConfig>\n");
    return bin + "/korvel-scanner";
}

void PlugScannerIn(UMockdevTestbed* testbed)
{
    gchar* usb = umockdev_testbed_add_device(testbed, "usb", "usb-ttyACM0", nullptr, "idVendor", "065a",
                                             "idProduct", "0001", "bcdDevice", "0900", nullptr, "DEVTYPE",
                                             "usb_device", nullptr);
    gchar* tty = umockdev_testbed_add_device(testbed, "tty", "ttyACM0", usb, nullptr, "DEVNAME", "/dev/ttyACM0",
                                             nullptr);
    g_free(usb);
    g_free(tty);
}

/// The user anna with her saved password, a scanner holding scanned (in the
/// simulator's format) and a browser that records the pages it is given.
void StageUser(const wxString& folder, const std::string& scanned)
{
    WriteFileBytes(folder + "/data/Korvel scanner/preferences/preferences",
                   std::string("<Preferences><Username>anna</Username><Password>") + kPassword +
                       "</Password></Preferences>\n");
    WriteFileBytes(folder + "/sim/ttyACM0.scanner", scanned);
    WriteFileBytes(folder + "/path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$KORVEL_TEST_OPENED\"\n");
    chmod((folder + "/path/xdg-open").fn_str(), 0755);
}

/// The file the dynamic loader opens for libcurl, behind its symbolic links.
/// A user of the test's own in folder f, no session bus, pages recorded in opened.
std::vector<std::string> UserEnvironment(const std::string& f, const std::string& opened)
{
    return {"HOME=" + f, "XDG_DATA_HOME=" + f + "/data", "KORVEL_SCANNER_SIM_DIR=" + f + "/sim",
            "PATH=" + f + "/path:/usr/bin:/bin", "KORVEL_TEST_OPENED=" + opened,
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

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
}

TEST(ProgramLog, APlugInTellsTheWholeStoryWithoutThePasswordOrTheBarcodes)
{
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
    UMockdevTestbed* testbed = umockdev_testbed_new();  // sets UMOCKDEV_DIR, which the program inherits

    RecordingServer shop;
    shop.Reply(200, "<reply><redirecturl>http://shop.example/order/42</redirecturl></reply>");
    const wxString folder = MakeTempFolder("program");
    const wxString program = StageProgram(folder, shop.Url("/api/orders"));
    StageUser(folder, std::string("barcode 2024-05-01 10:20:30 ") + kBarcodes[0] + "\nbarcode 2024-05-01 10:20:41 " +
                          kBarcodes[1] + "\n");
    const std::string opened = (folder + "/opened").utf8_string();

    const std::string f = folder.utf8_string();
    ChildProcess korvel(program.utf8_string(), {},
                        UserEnvironment(f, opened),
                        f + "/stderr");
    ASSERT_TRUE(korvel.WaitForOutput("No scanner is plugged in.", 60)) << korvel.Output();

    PlugScannerIn(testbed);
    ASSERT_TRUE(korvel.WaitForOutput("Opening the order page", 60)) << korvel.Output();
    for (int i = 0; i < 100 && ReadFileBytes(opened).empty(); ++i)
        usleep(50 * 1000);
    EXPECT_TRUE(korvel.Stop(SIGTERM, 30));
    g_object_unref(testbed);

    const std::string log = korvel.Output();
    const std::string shopAddress = shop.Url("/api/orders").utf8_string();
    const std::string story[] = {
        "Korvel scanner started.",
        "No scanner is plugged in.",
        "Scanner found at /dev/ttyACM0.",
        "Read 2 of 2 barcode(s) from the scanner at /dev/ttyACM0.",
        "Recorded the order in " + f + "/data/Korvel scanner/history/",
        "Cleared the scanner at /dev/ttyACM0.",
        "Posted 2 barcode(s) to " + shopAddress + ": HTTP status 200.",
        "Opening the order page http://shop.example/order/42 in the browser.",
    };
    size_t at = 0;
    for (const std::string& line : story) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\nin:\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(ReadFileBytes(opened), "http://shop.example/order/42\n");
    EXPECT_EQ(shop.Requests().size(), 1u);
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    for (const char* barcode : kBarcodes)
        EXPECT_EQ(log.find(barcode), std::string::npos) << log;
}

// What the X display shows, through the shell's X tools.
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

bool Within(int seconds, const std::function<bool()>& done)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (done())
            return true;
        usleep(50 * 1000);
    }
    return done();
}

// With a notification area the window is never shown; its controls are built
// only when the plugged-in scanner needs them, and the order still carries the
// saved account.
TEST(ProgramLog, BehindATrayIconTheNeverShownWindowTakesAPlugIn)
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    RecordingServer shop;
    shop.Reply(200, "<reply><redirecturl>http://shop.example/order/7</redirecturl></reply>");
    const wxString folder = MakeTempFolder("tray");
    const wxString program = StageProgram(folder, shop.Url("/api/orders"));
    StageUser(folder, std::string("barcode 2024-05-01 10:20:30 ") + kBarcodes[0] + "\n");
    const std::string f = folder.utf8_string();
    const std::string opened = f + "/opened";

    ChildProcess trayer("/usr/bin/trayer", {}, {}, f + "/trayer.log");
    const auto panel = [] { return Shell("xdotool search --classname '^panel$' 2>/dev/null | head -n1"); };
    ASSERT_TRUE(Within(10, [&] { return !panel().empty(); })) << "trayer did not start";
    ChildProcess korvel(program.utf8_string(), {}, UserEnvironment(f, opened), f + "/stderr");
    ASSERT_TRUE(korvel.WaitForOutput("No scanner is plugged in.", 60)) << korvel.Output();
    const auto iconInTray = [&] {
        return Shell("xwininfo -tree -id " + panel()).find("korvel-scanner") != std::string::npos;
    };
    ASSERT_TRUE(Within(10, iconInTray)) << "the icon never reached the notification area";

    PlugScannerIn(testbed);
    EXPECT_TRUE(korvel.WaitForOutput("Opening the order page", 60)) << korvel.Output();
    EXPECT_TRUE(Within(5, [&] { return ReadFileBytes(opened) == "http://shop.example/order/7\n"; }));
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Korvel Scanner$' 2>/dev/null"), "")
        << "the window was shown";
    EXPECT_TRUE(korvel.Stop(SIGTERM, 30));
    EXPECT_TRUE(trayer.Stop(SIGTERM, 10));
    g_object_unref(testbed);

    ASSERT_EQ(shop.Requests().size(), 1u);
    EXPECT_EQ(shop.Requests()[0].Field("login"), std::vector<std::string>{"anna"});
    EXPECT_EQ(shop.Requests()[0].Field("password"), std::vector<std::string>{kPassword});
    EXPECT_EQ(shop.Requests()[0].Field("barcodes[]"), std::vector<std::string>{kBarcodes[0]});
}

// libcurl is loaded only to post an order: a machine without it still starts
// the program, and the order that cannot go out says what to install.
TEST(ProgramLog, WithoutLibcurlTheProgramStartsAndTheOrderSaysWhatToInstall)
{
    const char* preload = std::getenv("LD_PRELOAD");
    ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
    if (geteuid() != 0)
        GTEST_SKIP() << "hides libcurl in a mount namespace of its own, which needs root";
    const std::string libcurl = LibcurlFile();
    ASSERT_FALSE(libcurl.empty()) << "libcurl is not installed here";
    UMockdevTestbed* testbed = umockdev_testbed_new();

    RecordingServer shop;
    shop.Reply(200, "<reply><redirecturl>http://shop.example/order/42</redirecturl></reply>");
    const wxString folder = MakeTempFolder("nocurl");
    const wxString program = StageProgram(folder, shop.Url("/api/orders"));
    WriteFileBytes(folder + "/sim/ttyACM0.scanner", std::string("barcode 2024-05-01 10:20:30 ") + kBarcodes[0] + "\n");
    WriteFileBytes(folder + "/path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$KORVEL_TEST_OPENED\"\n");
    chmod((folder + "/path/xdg-open").fn_str(), 0755);
    const std::string opened = (folder + "/opened").utf8_string();

    const std::string f = folder.utf8_string();
    // /dev/null in place of the library, seen by this program only
    ChildProcess korvel("/usr/bin/unshare",
                        {"--mount", "--", "/bin/sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$1\"", libcurl,
                         program.utf8_string()},
                        UserEnvironment(f, opened),
                        f + "/stderr");
    ASSERT_TRUE(korvel.WaitForOutput("No scanner is plugged in.", 60)) << korvel.Output();
    PlugScannerIn(testbed);
    ASSERT_TRUE(korvel.WaitForOutput("Showing the result message for no answer.", 60)) << korvel.Output();
    korvel.Stop(SIGTERM, 10);
    g_object_unref(testbed);

    const std::string log = korvel.Output();
    EXPECT_NE(log.find("the HTTP library libcurl could not be loaded"), std::string::npos) << log;
    EXPECT_NE(log.find("Install libcurl"), std::string::npos) << log;
    EXPECT_NE(log.find("Posted 1 barcode(s) to " + shop.Url("/api/orders").utf8_string() + ": no answer."),
              std::string::npos)
        << log;
    EXPECT_TRUE(shop.Requests().empty());
    EXPECT_EQ(ReadFileBytes(opened), "");
}
