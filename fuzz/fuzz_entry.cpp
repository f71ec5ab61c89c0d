// libFuzzer entry for one reader, chosen at build time by KORVEL_FUZZ_READER.
#include "fuzz/reader_feeds.h"
#include <cstdio>
#include <cstdlib>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
// A failed wx check is a finding, not a line on stderr to scroll past.
void AbortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "wx assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

const ReaderFeed* feed = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;  // lives as long as the process
    if (!init.IsOk()) {
        std::fprintf(stderr, "wx could not be initialised\n");
        std::abort();
    }
    wxAppConsole::GetInstance()->SetAppName("Korvel scanner");
    wxSetAssertHandler(AbortOnAssert);
    // every malformed input would be logged: millions of lines
    wxLog::EnableLogging(false);
    UseScratchUserData();
    feed = FindReaderFeed(KORVEL_FUZZ_READER);
    if (!feed)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!feed->feed(data, size))
        std::abort();
    return 0;
}
