// Which hardware and port names count as the scanner, and their order.
#include "scanner/port_filter.h"
#include <gtest/gtest.h>

namespace {
// Both parts must match: revision 0200 fails with the right vendor, and vendor 1234 fails with
// revision 0900. An id that has no revision part fails as well.
TEST(ScannerHardwareId, VendorAndRevisionDecideInAnyCase)
{
    const struct { const char* id; bool scanner; } cases[] = {
        {"USB\\VID_065A&PID_0001&REV_0900", true},
        {"usb\\vid_065a&pid_0001&rev_0900", true},
        {"USB\\VID_065A&PID_7777&REV_0101", true},  // the product plays no part
        {"USB\\VID_065A&PID_0001&REV_0200", false},
        {"USB\\VID_1234&PID_0001&REV_0900", false},
        {"USB\\VID_065A&PID_0001", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScannerHardwareId(c.id), c.scanner) << c.id;
}

// Zero is also the answer for text without a number, so "X1" and "0" give the same result. A blank
// after the sign ends the reading, and 99999999999, too large for an int, gives 0.
TEST(ScannerPortNumber, ReadsBlanksSignAndDigitsUpToTheFirstOtherCharacter)
{
    const struct { const wchar_t* text; int number; } cases[] = {
        {L"3", 3},    {L"12", 12},  {L"  7", 7}, {L"\t4", 4},        {L"+5", 5},
        {L"-2", -2},  {L"3:", 3},   {L"12ab", 12}, {L"007", 7},      {L"", 0},
        {L"X1", 0},   {L" ", 0},    {L"0", 0},   {L"- 3", 0},        {L"99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePortNumber(c.text), c.number) << "case " << &c - cases;
    EXPECT_EQ(ParsePortNumber(nullptr), 0);
}

TEST(ScannerPortNumber, OnlyComNamesCountAndTheLowestComesFirst)
{
    std::vector<ScannerPort> ports;
    for (const wchar_t* name : {L"COM12", L"LPT1", L"com4", L"COM", L"COM0", L"CO"}) {
        // Zero marks a name that does not count, so COM0 drops out with LPT1, COM and CO. Sorting
        // by number puts 4 before 12, where text order would put COM12 first.
        const int number = ComPortNumber(name);
        if (number != 0)
            ports.push_back(ScannerPort{number, "COM" + std::to_string(number)});
    }
    SortScannerPorts(ports);
    EXPECT_EQ(ports, (std::vector<ScannerPort>{{4, "COM4"}, {12, "COM12"}}));
}
}
