// Port discovery against wine's real SetupAPI and spooler. Wine's "Ports"
// class is present but holds no device, and its spooler lists COM1-COM4
// (plus LPT1-3 and FILE:), which GetDefaultCommConfigW accepts.
#include "scanner/port_discovery.h"
#include <gtest/gtest.h>

namespace {
const ScannerPort kStale{42, "COM42"};

TEST(PortDiscovery, SetupRouteFindsNoScannerAndDoesNotFallBack)
{
    std::vector<ScannerPort> ports = {kStale};
    EXPECT_EQ(0, FindScannerPorts(ports));
    EXPECT_TRUE(ports.empty());
}

TEST(PortDiscovery, FallbackListsEveryUsableComPortInOrder)
{
    std::vector<ScannerPort> ports = {kStale};
    const std::vector<ScannerPort> expected = {{1, "COM1"}, {2, "COM2"}, {3, "COM3"}, {4, "COM4"}};
    EXPECT_EQ(4, EnumerateComPorts(ports));
    EXPECT_EQ(expected, ports);
}
}
