// Which port arrivals and removals start a scan cycle.
#include "scanner/device_arrival.h"
#include <gtest/gtest.h>

namespace {
// One string carries the state from row to row, so the rows depend on their order: an arrival
// stores its port name, and a removal only compares against it. Removing /dev/ttyACM0 in the third
// row starts nothing because /dev/ttyUSB0 arrived after it.
TEST(PortEventStartsScan, EveryArrivalAndOnlyTheLastArrivalsRemoval)
{
    // The last row removes 1 while 12 is stored, so a shared beginning is not enough for a match.
    const struct { PortEvent event; const wchar_t* port; bool scans; const wchar_t* last; } steps[] = {
        {PortEvent::Arrival, L"/dev/ttyACM0", true, L"/dev/ttyACM0"},
        {PortEvent::Arrival, L"/dev/ttyUSB0", true, L"/dev/ttyUSB0"},
        {PortEvent::Removal, L"/dev/ttyACM0", false, L"/dev/ttyUSB0"},
        {PortEvent::Removal, L"/dev/ttyUSB0", true, L"/dev/ttyUSB0"},
        {PortEvent::Removal, L"/dev/ttyUSB0", true, L"/dev/ttyUSB0"},  // a removal never forgets it
        {PortEvent::Removal, L"/dev/ttyusb0", false, L"/dev/ttyUSB0"},  // exact text only
        {PortEvent::Arrival, L"12", true, L"12"},
        {PortEvent::Removal, L"1", false, L"12"},
    };
    std::wstring lastArrivedPort;
    for (const auto& s : steps) {
        EXPECT_EQ(PortEventStartsScan(s.event, s.port, lastArrivedPort), s.scans) << &s - steps;
        EXPECT_EQ(lastArrivedPort, s.last) << &s - steps;
    }
}
}
