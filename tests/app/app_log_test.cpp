// The program's log, as support reads it from the journal: one record, one line,
// whatever a file or the shop put into the values it names.
#include "app/app_log.h"
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <wx/log.h>

namespace {
/// What AppLog writes to standard error for one record.
std::string LoggedLine(const wxString& value)
{
    char path[] = "/tmp/korvel-log-XXXXXX";
    const int file = mkstemp(path);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    {
        AppLog log;
        wxLog* previous = wxLog::SetActiveTarget(&log);
        wxLogMessage("Resending the last order %s: 1 barcode(s).", value);
        wxLog::SetActiveTarget(previous);
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

struct Forged
{
    const char* title;
    wxString value;
    const char* shown;  // how the value stands in the line
};

class OneRecordOneLine : public ::testing::TestWithParam<Forged>
{
};

TEST_P(OneRecordOneLine, AValueCannotStartALineOfItsOwn)
{
    const std::string line = LoggedLine(GetParam().value);
    EXPECT_EQ(line, std::string("korvel-scanner: Resending the last order ") + GetParam().shown + ": 1 barcode(s).\n");
}

// An order id read from a file: &#10; and &#13; arrive as the characters themselves.
INSTANTIATE_TEST_SUITE_P(
    Values, OneRecordOneLine,
    ::testing::Values(Forged{"LineFeed", "a\nkorvel-scanner: forged", "a\\nkorvel-scanner: forged"},
                      Forged{"CarriageReturn", "a\rkorvel-scanner: forged", "a\\rkorvel-scanner: forged"},
                      Forged{"OtherControls", wxString::FromUTF8("a\x1b[2K\x7f\xc2\x85"), "a\\x1B[2K\\x7F\\x85"},
                      Forged{"LineSeparator", wxString::FromUTF8("a\xe2\x80\xa8z"), "a\\u2028z"},
                      Forged{"Plain", wxString::FromUTF8("20261218-0001 caf\xc3\xa9"), "20261218-0001 caf\xc3\xa9"}),
    [](const ::testing::TestParamInfo<Forged>& info) { return std::string(info.param.title); });
struct BoxCase
{
    const char* title;
    const char* message;  // as logged, UTF-8
    const char* shown;    // as the box shows it
};

class BoxPaths : public ::testing::TestWithParam<BoxCase>
{
};

// A box wraps its text where it likes: a path inside a sentence would be cut
// inside a folder's name ("Korvel scanner", "korvel-scanner").
TEST_P(BoxPaths, APathStandsOnALineOfItsOwn)
{
    EXPECT_EQ(PathsOnTheirOwnLines(wxString::FromUTF8(GetParam().message)).utf8_string(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BoxPaths,
    ::testing::Values(
        BoxCase{"English", "Could not write the order history to '/home/a/.local/share/Korvel scanner/history/1.xml': "
                           "Permission denied. Check the folder.",
                "Could not write the order history to '1.xml': Permission denied. Check the folder.\n\n"
                "/home/a/.local/share/Korvel scanner/history/1.xml"},
        BoxCase{"French", "Impossible d'\xC3\xA9" "crire dans \xC2\xAB /usr/lib/korvel-scanner/a b.xml \xC2\xBB : refus\xC3\xA9.",
                "Impossible d'\xC3\xA9" "crire dans \xC2\xAB a b.xml \xC2\xBB : refus\xC3\xA9.\n\n/usr/lib/korvel-scanner/a b.xml"},
        BoxCase{"TwoPathsAndAnApostropheInAName",
                "Could not read '/h/O'Brien's/x.xml' to keep it as '/h/y.xml'; '/h/O'Brien's/x.xml' stays.",
                "Could not read 'x.xml' to keep it as 'y.xml'; 'x.xml' stays.\n\n/h/O'Brien's/x.xml\n/h/y.xml"},
        BoxCase{"Windows", "Could not open 'C:\\Users\\A B\\prefs.xml' (denied).",
                "Could not open 'prefs.xml' (denied).\n\nC:\\Users\\A B\\prefs.xml"},
        BoxCase{"NoPath", "Can't send: the shop's 'Webservice' address is empty.",
                "Can't send: the shop's 'Webservice' address is empty."}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.title); });
}  // namespace
