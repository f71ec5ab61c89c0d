// A scanner port that another program holds: the cycle reads nothing, clears
// nothing, posts nothing, and says why in the log.
#include "storage/history_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include <gtest/gtest.h>

namespace {
class BusyPortLibrary : public ScannerLibrary
{
public:
    explicit BusyPortLibrary(std::string& calls) : calls(calls) {}
    bool IsLoaded() const override { return true; }
    int OpenScannerPort(const ScannerPort& port) override { return calls += "open " + port.device, -1; }
    int BeginReadOut() override { return calls += " begin", 1; }
    int StoredBarcodeCount() override { return calls += " count", 1; }
    int TextFlag() override { return 1; }
    int TimeStampFlag() override { return 0; }
    int CopyPacket(unsigned char*, int, int) override { return calls += " copy", 0; }
    int FormatTimeStamp(const unsigned char*, char*, int) override { return 0; }
    int ClearStoredBarcodes() override { return calls += " clear", 1; }
    int EndReadOut() override { return calls += " end", 1; }

private:
    std::string& calls;
};

TEST(ScannerPortBusy, NothingReadNothingClearedAndTheLogSaysWhy)
{
    IsolateUserData();
    WriteTestConfig(ThreeLanguages());
    FrameUnderTest frame;
    std::string calls;
    frame->scannerLibrary = std::make_unique<BusyPortLibrary>(calls);
    frame->findScannerPorts = [](std::vector<ScannerPort>& ports) {
        ports = {{3, "/dev/ttyACM3"}};
        return 0;
    };

    LogCapture log;
    frame->ScanCycle();

    EXPECT_EQ(calls, "open /dev/ttyACM3") << "no other library call after a failed open";
    BarcodeList recorded;
    EXPECT_EQ(ReadLastOrder(frame->settings.preferences, recorded), -1) << "no history for an unread scanner";
    EXPECT_NE(log.text.Find("/dev/ttyACM3"), wxNOT_FOUND) << log.text;
    EXPECT_NE(log.text.Find("in use"), wxNOT_FOUND) << log.text;
}
}  // namespace
