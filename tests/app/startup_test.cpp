// Starts the real program, so the single-instance lock works across processes.
#include "tests/app/process.h"
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <fstream>
#include <sstream>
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
std::string Opened(int levels)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += "<a>";
    return xml;
}

struct BrokenPreferences {
    const char* name;
    std::string (*bytes)();
    const char* message;  // a part of the message besides the file's name
};

class StartupWithBrokenPreferences : public StartupTest, public ::testing::WithParamInterface<BrokenPreferences>
{
};

// The program starts, says what is wrong with which file, and leaves the file as the user had it.
TEST_P(StartupWithBrokenPreferences, StartsSaysWhyAndKeepsTheFile)
{
    const std::string folder = home + "/data/Korvel scanner/preferences";
    std::system(("mkdir -p '" + folder + "'").c_str());
    const std::string path = folder + "/preferences";
    const std::string bytes = GetParam().bytes();
    std::ofstream(path, std::ios::binary) << bytes;

    ChildProcess program = Start("broken");
    ASSERT_TRUE(program.WaitForOutput("Korvel scanner started.", 120)) << program.Output().substr(0, 2000);
    const std::string log = program.Output();
    EXPECT_NE(log.find(path), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find(GetParam().message), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("preferences.unreadable-"), std::string::npos) << log.substr(0, 2000);
    EXPECT_TRUE(program.IsRunning());
    ASSERT_TRUE(program.Stop(SIGTERM, 30));

    std::ifstream in(path, std::ios::binary);
    std::ostringstream kept;
    kept << in.rdbuf();
    EXPECT_TRUE(kept.str() == bytes) << "the user's file changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupWithBrokenPreferences,
    ::testing::Values(
        BrokenPreferences{"deep_200000_levels",
                          [] { return "<Preferences><Username>anna</Username>" + Opened(200000); }, "16 levels"},
        BrokenPreferences{"huge_50_MB_value",
                          [] { return "<Preferences><Username>" + std::string(50u << 20, 'a') + "</Username></Preferences>"; },
                          "longer than"},
        BrokenPreferences{"truncated",
                          [] { return std::string("<Preferences><Username>anna</Username><Password>c2Vj"); }, "line 1"},
        BrokenPreferences{"binary", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x01", 19); },
                          "line 1"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
