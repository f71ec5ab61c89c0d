// The real program and a fake USB scanner (umockdev): plugging the scanner in
// while the program runs reads it and posts its batch to a shop on 127.0.0.1.
// Runs under umockdev-wrapper, which the program inherits with the test bed.
#include "tests/app/process.h"
#include "tests/support/test_env.h"
#include "tests/upload/loopback_servers.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

namespace {
const char kStamp[] = "2024-05-01 10:20:30";

bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

/// The program in a folder of its own, beside its scanner library and a
/// config/ that points at the shop.
std::string InstallProgram(const std::string& folder, const std::string& webservice)
{
    const std::string built = KORVEL_PROGRAM;
    const std::string builtFolder = built.substr(0, built.rfind('/'));
    if (!RunCommand("cp '" + built + "' '" + folder + "/' && cp -r '" + builtFolder + "/config' '" + folder + "/'") ||
        symlink(KORVEL_SCANNER_LIBRARY, (folder + "/libcsp2.so").c_str()) != 0)
        return "";
    WriteFileBytes(folder + "/config/config.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KorvelConfig>\n  <URLS>\n"
                   "    <URL type=\"Webservice\" link=\"" + webservice + "\"/>\n"
                   "    <URL type=\"Redirect\" link=\"http://shop.example/orders\"/>\n"
                   "  </URLS>\n  <DEVICE>\n    <Clean>1</Clean>\n  </DEVICE>\n</KorvelConfig>\n");
    return folder + "/korvel-scanner";
}

class ArrivalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload")) << "run under umockdev-wrapper";
        ASSERT_TRUE(std::getenv("DISPLAY")) << "run on an X display (xvfb-run -a)";
        testbed = umockdev_testbed_new();
        folder = MakeTempFolder("arrival").utf8_string();
    }
    void TearDown() override
    {
        if (testbed)
            g_object_unref(testbed);
    }

    /// The scanner as the kernel shows it: a USB device of the maker with a tty below it.
    bool PlugInScanner()
    {
        gchar* usb = umockdev_testbed_add_device(testbed, "usb", "1-1", nullptr, "idVendor", "065a", "idProduct",
                                                 "0001", "bcdDevice", "0900", nullptr, "DEVTYPE", "usb_device",
                                                 nullptr);
        gchar* tty = umockdev_testbed_add_device(testbed, "tty", "ttyACM0", usb, nullptr, "DEVNAME",
                                                 "/dev/ttyACM0", nullptr);
        usbPath = usb ? usb : "";
        ttyPath = tty ? tty : "";
        g_free(usb);
        g_free(tty);
        return !usbPath.empty() && !ttyPath.empty();
    }

    void UnplugScanner()
    {
        for (const std::string& path : {ttyPath, usbPath}) {
            umockdev_testbed_uevent(testbed, path.c_str(), "remove");
            umockdev_testbed_remove_device(testbed, path.c_str());
        }
    }

    UMockdevTestbed* testbed = nullptr;
    std::string folder;
    std::string usbPath, ttyPath;
};

TEST_F(ArrivalTest, PluggingInTheScannerPostsItsBatchAndOpensTheOrderPage)
{
    RecordingServer shop;
    shop.Reply(200, "<reply><redirecturl>http://shop.example/order/7</redirecturl></reply>");
    const std::string program = InstallProgram(folder, shop.Url("/api/orders").utf8_string());
    ASSERT_FALSE(program.empty());

    const std::string home = folder + "/home", scanners = folder + "/scanners", opened = folder + "/opened.txt";
    WriteFileBytes(home + "/data/Korvel scanner/preferences/preferences",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Preferences>\n  <Username>anna</Username>\n"
                   "  <Password>secret</Password>\n  <Language>English</Language>\n</Preferences>\n");
    // the browser: a stand-in that notes the page it was asked to open
    WriteFileBytes(folder + "/path/xdg-open", "#!/bin/sh\necho \"$1\" >>'" + opened + "'\n");
    ASSERT_EQ(chmod((folder + "/path/xdg-open").c_str(), 0755), 0);
    ASSERT_TRUE(RunCommand("mkdir -p '" + scanners + "'"));

    // Plugged in at start but not readable (in use elsewhere): the first cycle
    // says so, which also marks its end. The user then plugs it in again, as told.
    ASSERT_TRUE(PlugInScanner());
    ChildProcess child(program, {},
                       {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "KORVEL_SCANNER_SIM_DIR=" + scanners,
                        "PATH=" + folder + "/path:" + std::getenv("PATH")},
                       folder + "/program.log");
    ASSERT_TRUE(child.WaitForOutput("The scanner at /dev/ttyACM0 could not be opened", 60)) << child.Output();

    UnplugScanner();
    WriteFileBytes(scanners + "/ttyACM0.scanner", std::string("# simulated scanner\nbarcode ") + kStamp +
                                                      " 4001\nbarcode " + kStamp + " 40-02\n");
    ASSERT_TRUE(PlugInScanner());

    for (int i = 0; i < 600 && ReadFileBytes(opened).empty() && child.IsRunning(); ++i)
        usleep(50 * 1000);
    EXPECT_EQ(ReadFileBytes(opened), "http://shop.example/order/7\n") << child.Output();
    const std::vector<RecordedRequest> orders = shop.Requests();
    ASSERT_EQ(orders.size(), 1u) << child.Output();
    EXPECT_EQ(orders[0].Field("barcodes[]"), (std::vector<std::string>{"4001", "40-02"}));
    EXPECT_EQ(orders[0].Field("login"), std::vector<std::string>{"anna"});
    // read out and cleared, as the configuration asks
    EXPECT_EQ(ReadFileBytes(scanners + "/ttyACM0.scanner").find("barcode "), std::string::npos);
    EXPECT_TRUE(child.Stop(SIGTERM, 30));
}
}
