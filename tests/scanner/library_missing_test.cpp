// The binding when libcsp2.so is absent or incomplete: built twice, into a
// folder with no library and into one with a library that lacks EndReadOut.
// Run from a folder that holds a library, with the current folder in the
// loader's search path, it must not take that one either.
#include "scanner/scanner_library.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/log.h>

namespace {
TEST(ScannerLibraryBinding, UnusableLibraryOpensNoPortAndSaysWhy)
{
    wxLogBuffer* buffer = new wxLogBuffer;
    wxLog* previous = wxLog::SetActiveTarget(buffer);
    const auto library = LoadScannerLibrary();
    const std::string logged = buffer->GetBuffer().utf8_string();  // restoring the target flushes it
    wxLog::SetActiveTarget(previous);
    delete buffer;

    EXPECT_FALSE(library->IsLoaded());
    EXPECT_EQ(library->OpenScannerPort(ScannerPort{0, "/dev/ttyACM0"}), -1);
    EXPECT_EQ(library->BeginReadOut(), 0);
    const char* reason = std::getenv("KORVEL_EXPECTED_REASON");  // a run of its own may expect another
    EXPECT_NE(logged.find(reason ? reason : KORVEL_EXPECTED_REASON), std::string::npos) << logged;
}
}
