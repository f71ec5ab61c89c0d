// Starts the real program, so the single-instance lock works across processes.
#include "tests/app/process.h"
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-startup-XXXXXX";
        home = mkdtemp(tmpl);
        env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    }
    void TearDown() override { std::system(("rm -rf '" + home + "'").c_str()); }

    ChildProcess Start(const std::string& tag, const std::vector<std::string>& args = {})
    {
        return ChildProcess(KORVEL_PROGRAM, args, env, home + "/" + tag + ".log");
    }

    std::string home;
    std::vector<std::string> env;
};

TEST_F(StartupTest, SecondCopyIsRefusedAndANewOneStartsAfterTheFirstEnds)
{
    // arguments are ignored, so a copy started with some behaves as one without
    ChildProcess first = Start("first", {"--unknown-option", "file.txt"});
    ASSERT_TRUE(first.WaitForOutput("Korvel scanner started.", 60)) << first.Output();

    {
        ChildProcess second = Start("second");
        EXPECT_TRUE(second.WaitForOutput("Another program instance is already running, aborting.", 60))
            << second.Output();
        EXPECT_EQ(second.Output().find("Korvel scanner started."), std::string::npos);
    }  // the refused copy may wait on its message box; it is ended here
    EXPECT_TRUE(first.IsRunning());

    ASSERT_TRUE(first.Stop(SIGTERM, 30));
    ChildProcess third = Start("third");
    EXPECT_TRUE(third.WaitForOutput("Korvel scanner started.", 60)) << third.Output();
}
}  // namespace
