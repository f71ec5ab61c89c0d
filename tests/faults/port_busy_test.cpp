// A scanner port that another program holds: the cycle reads nothing, clears
// nothing, posts nothing, and says why in the log.
#include "storage/history_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "tests/upload/loopback_servers.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {
/// A scanner whose port cannot be opened; a library asked anyway still hands
/// out its barcode and forgets it when told to, so any use after the failed
/// open shows in its memory, on disk or at the shop.
class BusyPortLibrary : public ScannerLibrary
{
public:
    explicit BusyPortLibrary(std::vector<std::string>& memory) : memory(memory) {}
    bool IsLoaded() const override { return true; }
    int OpenScannerPort(const ScannerPort&) override { return -1; }
    int BeginReadOut() override { return 1; }
    int StoredBarcodeCount() override { return static_cast<int>(memory.size()); }
    int TextFlag() override { return 1; }
    int TimeStampFlag() override { return 0; }
    int CopyPacket(unsigned char* buffer, int index, int) override
    {
        if (index >= static_cast<int>(memory.size()))
            return -1;
        const std::string packet = std::string("\x05\x00", 2) + memory[static_cast<size_t>(index)];
        std::memcpy(buffer, packet.data(), packet.size());
        return static_cast<int>(packet.size());
    }
    int FormatTimeStamp(const unsigned char*, char* out, int) override { return out[0] = '\0', 0; }
    int ClearStoredBarcodes() override { return memory.clear(), 1; }
    int EndReadOut() override { return 1; }

private:
    std::vector<std::string>& memory;
};

TEST(ScannerPortBusy, NothingReadNothingClearedNothingPostedAndTheLogSaysWhy)
{
    IsolateUserData();
    RecordingServer shop;
    WriteTestConfig(ThreeLanguages(), {"en.htm"}, shop.Url("/api").utf8_string());
    FrameUnderTest frame;
    std::vector<std::string> memory = {"4001"};
    frame->scannerLibrary = std::make_unique<BusyPortLibrary>(memory);
    frame->findScannerPorts = [](std::vector<ScannerPort>& ports) {
        ports = {{3, "/dev/ttyACM3"}};
        return 0;
    };

    LogCapture log;
    frame->ScanCycle();

    EXPECT_EQ(memory, std::vector<std::string>{"4001"});
    BarcodeList recorded;
    EXPECT_EQ(ReadLastOrder(frame->settings.preferences, recorded), -1) << "no history for an unread scanner";
    EXPECT_TRUE(shop.Requests().empty());
    EXPECT_NE(log.text.Find("/dev/ttyACM3"), wxNOT_FOUND) << log.text;
    EXPECT_NE(log.text.Find("in use"), wxNOT_FOUND) << log.text;
}
}  // namespace
