// gtest entry for tests that need real windows: run under xvfb-run.
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include "tests/support/window_app.h"

namespace {
// An unexpected modal box or failed wx check must fail the test, not hang it.
void ThrowingAssertHandler(const wxString& file, int line, const wxString& func,
                           const wxString& cond, const wxString& msg)
{
    throw std::runtime_error((file + wxString::Format(":%d ", line) + func + ": " + cond + " " + msg).ToStdString());
}
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new WindowApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "window tests: cannot start the GUI (is DISPLAY set to a running X server?)\n");
        return 2;
    }
    if (!wxTheApp->CallOnInit()) return 2;
    wxSetAssertHandler(ThrowingAssertHandler);
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
