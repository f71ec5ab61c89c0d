// Starts the real program, so the single-instance lock works across processes.
#include "tests/app/process.h"
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char* const started = "Korvel scanner started.";
const char* const refused = "Another program instance is already running, aborting.";

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-startup-XXXXXX";
        home = mkdtemp(tmpl);
        env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
               "XDG_RUNTIME_DIR"};  // unset unless a test sets it
    }
    void TearDown() override { std::system(("rm -rf '" + home + "'").c_str()); }

    ChildProcess Start(const std::string& tag, const std::vector<std::string>& args = {})
    {
        return ChildProcess(KORVEL_PROGRAM, args, env, home + "/" + tag + ".log");
    }

    /// A lock file left behind, naming a process that is alive (this test).
    static void LeaveStaleLock(const std::string& path)
    {
        std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
        std::ofstream(path) << getpid() << "\n";
    }

    std::string home;
    std::vector<std::string> env;
};

struct LockPlace
{
    const char* title;
    bool runtimeDir;     // XDG_RUNTIME_DIR set, or the user data folder holds the lock
    const char* stale;   // relative to the temporary home
};

class InstanceLock : public StartupTest, public ::testing::WithParamInterface<LockPlace>
{
};
}

TEST_P(InstanceLock, StaleFilesNeverBlockASecondCopyIsRefusedAndANewOneStartsAfterTheFirstEnds)
{
    if (GetParam().runtimeDir) {
        mkdir((home + "/run").c_str(), 0700);
        env.back() = "XDG_RUNTIME_DIR=" + home + "/run";
    }
    LeaveStaleLock(home + "/Korvel scanner");  // where earlier versions kept theirs
    LeaveStaleLock(home + "/" + GetParam().stale);

    ChildProcess first = Start("first");
    ASSERT_TRUE(first.WaitForOutput(started, 60)) << first.Output();
    {
        ChildProcess second = Start("second");
        EXPECT_TRUE(second.WaitForOutput(refused, 60)) << second.Output();
        EXPECT_EQ(second.Output().find(started), std::string::npos);
    }  // the refused copy may wait on its message box; it is ended here
    EXPECT_TRUE(first.IsRunning());

    // killed, not closed: nothing of the first copy may stand in the way
    ASSERT_TRUE(first.Stop(SIGKILL, 30));
    ChildProcess third = Start("third");
    EXPECT_TRUE(third.WaitForOutput(started, 60)) << third.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Places, InstanceLock,
    ::testing::Values(LockPlace{"RuntimeFolder", true, "run/korvel-scanner.lock"},
                      LockPlace{"UserDataFolder", false, "data/Korvel scanner/korvel-scanner.lock"}),
    [](const ::testing::TestParamInfo<LockPlace>& info) { return std::string(info.param.title); });

// ssh, su or a cron job start without XDG_RUNTIME_DIR; the desktop with it
TEST_F(StartupTest, ACopyStartedWithoutTheRuntimeFolderMeetsTheLockOfOneWithIt)
{
    mkdir((home + "/run").c_str(), 0700);
    std::vector<std::string> withRuntime = env;
    withRuntime.back() = "XDG_RUNTIME_DIR=" + home + "/run";
    for (const bool firstWithRuntime : {true, false}) {
        ChildProcess first(KORVEL_PROGRAM, {}, firstWithRuntime ? withRuntime : env, home + "/first" + std::to_string(firstWithRuntime) + ".log");
        ASSERT_TRUE(first.WaitForOutput(started, 60)) << first.Output();
        ChildProcess second(KORVEL_PROGRAM, {}, firstWithRuntime ? env : withRuntime, home + "/second" + std::to_string(firstWithRuntime) + ".log");
        EXPECT_TRUE(second.WaitForOutput(refused, 60)) << "first with XDG_RUNTIME_DIR: " << firstWithRuntime;
        EXPECT_EQ(second.Output().find(started), std::string::npos) << second.Output();
    }
}

namespace {
struct TwoCopies
{
    const char* title;
    const char* firstData;   // XDG_DATA_HOME of each copy, below the temporary home;
    const char* secondData;  // "file/..." lies below a regular file, so no folder can be made there
};

class OneCopyPerUser : public StartupTest, public ::testing::WithParamInterface<TwoCopies>
{
};
}

// The lock is the user's and the display's, not the data folder's: a second copy
// with other folders, or with none it could write, is refused all the same.
TEST_P(OneCopyPerUser, ASecondCopyIsRefusedWhateverItsFolders)
{
    std::ofstream(home + "/file") << "not a folder\n";
    std::vector<std::string> firstEnv = env, secondEnv = env;
    firstEnv[1] = "XDG_DATA_HOME=" + home + "/" + GetParam().firstData;
    secondEnv[1] = "XDG_DATA_HOME=" + home + "/" + GetParam().secondData;
    secondEnv[0] = "HOME=" + home + "/other-home";

    ChildProcess first(KORVEL_PROGRAM, {}, firstEnv, home + "/first.log");
    ASSERT_TRUE(first.WaitForOutput(started, 60)) << first.Output();
    ChildProcess second(KORVEL_PROGRAM, {}, secondEnv, home + "/second.log");
    EXPECT_TRUE(second.WaitForOutput(refused, 60)) << second.Output();
    EXPECT_EQ(second.Output().find(started), std::string::npos) << second.Output();
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(first.Output().find("would not be noticed"), std::string::npos) << first.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OneCopyPerUser,
    ::testing::Values(TwoCopies{"AnotherDataFolder", "data", "other-data"},
                      TwoCopies{"NoWritableDataFolder", "file/data", "file/data"}),
    [](const ::testing::TestParamInfo<TwoCopies>& info) { return std::string(info.param.title); });

namespace {
/// The lock's name for the suite's display, as the program derives it.
std::string LockName()
{
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.find('.', display.rfind(':')) != std::string::npos)
        display.erase(display.find('.', display.rfind(':')));
    return "korvel-scanner/" + std::to_string(getuid()) + "/x11/" + display;
}

struct Squatter
{
    const char* title;
    const char* python;  // runs as the user nobody with the lock's name in sys.argv[1]
    bool tmpFolderTaken = false;  // nobody holds /tmp/korvel-scanner-<uid> too, and no runtime folder is ours
};

class SquattedLock : public StartupTest, public ::testing::WithParamInterface<Squatter>
{
};
}

// Any local user may take the lock's name first, listening or not, even
// answering as the program does: the program still starts, says why, and
// refuses a second copy however that copy names its folders.
TEST_P(SquattedLock, TheProgramStartsOnceAndRefusesASecondCopyWithOtherFolders)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "takes the name as the user nobody, which needs root";
    ChildProcess squatter("/usr/bin/setpriv",
                          {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
                           std::string("import socket, sys, time\n"
                                       "s = socket.socket(socket.AF_UNIX)\ns.bind('\\0' + sys.argv[1])\n") +
                               GetParam().python + "\nprint('taken', file=sys.stderr, flush=True)\ntime.sleep(300)",
                           LockName()},
                          {}, home + "/squatter.log");
    ASSERT_TRUE(squatter.WaitForOutput("taken", 30)) << squatter.Output();

    // Each copy sees, in a mount namespace of its own, the /tmp folder (and
    // the runtime folder, if the machine has one) as a folder of nobody's, and
    // a home of the test's where the user database names the home: the
    // machine's own folders stay untouched.
    std::string program = KORVEL_PROGRAM;
    std::vector<std::string> args;
    const std::string accountHome = home + "/account-home";
    if (GetParam().tmpFolderTaken) {
        const std::string nobodys = home + "/nobodys";
        mkdir(nobodys.c_str(), 0700);
        mkdir(accountHome.c_str(), 0700);
        ASSERT_EQ(chown(nobodys.c_str(), 65534, 65534), 0);
        const std::string tmpFolder = "/tmp/korvel-scanner-" + std::to_string(getuid());
        mkdir(tmpFolder.c_str(), 0700);  // a mount point; the program makes it so on its first start
        // the build may lie in the home that is covered (a clone in /root): the copies start from a copy
        const std::string bin = std::string(KORVEL_PROGRAM).substr(0, std::string(KORVEL_PROGRAM).rfind('/'));
        ASSERT_EQ(std::system(("mkdir '" + home + "/program' && cp -rL '" + bin + "/korvel-scanner' '" + bin +
                               "/libcsp2.so' '" + bin + "/config' '" + home + "/program/'").c_str()),
                  0);
        program = "/usr/bin/unshare";
        args = {"--mount", "--propagation", "private", "/bin/sh", "-ec",
                "for f in \"$3\" /run/user/$(id -u); do [ ! -d \"$f\" ] || mount --bind \"$1\" \"$f\"; done\n"
                "mount --bind \"$2\" \"$(getent passwd $(id -u) | cut -d: -f6)\"\n"
                "exec \"$4\"",
                "sh", nobodys, accountHome, tmpFolder, home + "/program/korvel-scanner"};
    }
    ChildProcess first(program, args, env, home + "/first.log");
    ASSERT_TRUE(first.WaitForOutput(started, 60)) << first.Output();
    EXPECT_NE(first.Output().find("a lock in a folder of this user's own is used instead"), std::string::npos)
        << first.Output();
    if (GetParam().tmpFolderTaken) {
        EXPECT_EQ(first.Output().find("lock file in the user data folder is used instead"), std::string::npos)
            << first.Output();
        struct stat lockFolder{};
        EXPECT_EQ(stat((accountHome + "/.cache/korvel-scanner").c_str(), &lockFolder), 0);
    }
    std::vector<std::string> otherFolders = env;
    otherFolders[0] = "HOME=" + home + "/other-home";
    otherFolders[1] = "XDG_DATA_HOME=" + home + "/other-data";
    ChildProcess second(program, args, otherFolders, home + "/second.log");
    EXPECT_TRUE(second.WaitForOutput(refused, 60)) << second.Output();
    EXPECT_EQ(second.Output().find(started), std::string::npos) << second.Output();
    EXPECT_TRUE(first.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Squatters, SquattedLock,
    ::testing::Values(Squatter{"BindsWithoutListening", ""}, Squatter{"Listens", "s.listen(1)"},
                      Squatter{"AnswersAsTheProgram",
                               "s.listen(16)\nimport threading\n"
                               "def answer():\n"
                               "    while True:\n"
                               "        c, _ = s.accept(); c.sendall(b'korvel-scanner\\n'); c.close()\n"
                               "threading.Thread(target=answer, daemon=True).start()"},
                      Squatter{"ListensAndHoldsTheTmpFolder", "s.listen(1)", true}),
    [](const ::testing::TestParamInfo<Squatter>& info) { return std::string(info.param.title); });

// The running copy answers every start: none waits on it, however many come.
TEST_F(StartupTest, TenStartsInARowAreEachRefusedAtOnce)
{
    ChildProcess first = Start("first");
    ASSERT_TRUE(first.WaitForOutput(started, 60)) << first.Output();
    for (int i = 0; i < 10; ++i) {
        ChildProcess again = Start("again" + std::to_string(i));
        ASSERT_TRUE(again.WaitForOutput(refused, 60)) << "start " << i + 2 << ":\n" << again.Output();
        EXPECT_EQ(again.Output().find(started), std::string::npos) << again.Output();
        // the refused copy stays with its box open, as a user's would until read
    }
    EXPECT_TRUE(first.IsRunning());
}

// An empty RUNPATH entry is the current folder: a library left in whatever folder
// the program is started from would be loaded into it.
TEST_F(StartupTest, LooksForNoLibraryInTheFolderItIsStartedFrom)
{
    ASSERT_EQ(mkdir((home + "/cwd").c_str(), 0700), 0);
    std::vector<std::string> traced = env;
    traced.push_back("LD_DEBUG=libs");
    traced.push_back("LD_DEBUG_OUTPUT=" + home + "/loader");
    ChildProcess program("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\"", home + "/cwd", KORVEL_PROGRAM}, traced,
                         home + "/program.log");
    ASSERT_TRUE(program.WaitForOutput(started, 60)) << program.Output();
    const pid_t pid = program.Pid();  // the shell's, which became the program
    ASSERT_TRUE(program.Stop(SIGTERM, 30));

    std::ifstream trace(home + "/loader." + std::to_string(pid));
    ASSERT_TRUE(trace) << "no loader trace";
    size_t tried = 0;
    for (std::string line; std::getline(trace, line);) {
        const size_t at = line.find("trying file=");
        if (at == std::string::npos)
            continue;
        ++tried;
        EXPECT_EQ(line.compare(at + 12, 1, "/"), 0) << line;
    }
    EXPECT_GT(tried, 0u) << "the trace shows no library search";
}

namespace {
/// A display number that no X server on this machine answers.
std::string DeadDisplay()
{
    for (int n = 1;; ++n)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0) return ":" + std::to_string(n);
}

class Arguments : public StartupTest, public ::testing::WithParamInterface<std::vector<std::string>>
{
};
}

TEST_P(Arguments, StartTheSameAsNone)
{
    std::vector<std::string> args = GetParam();
    for (std::string& a : args)
        if (a == "--display=") a += DeadDisplay();
    ChildProcess program = Start("program", args);
    EXPECT_TRUE(program.WaitForOutput(started, 60)) << program.Output();
    EXPECT_TRUE(program.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(std::vector<std::string>{"--unknown-option", "file.txt"},
                      std::vector<std::string>{"--display="}));

namespace {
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
}

// The program starts, says what is wrong with which file, and leaves the file as the user had it.
TEST_P(StartupWithBrokenPreferences, StartsSaysWhyAndKeepsTheFile)
{
    const std::string folder = home + "/data/Korvel scanner/preferences";
    std::system(("mkdir -p '" + folder + "'").c_str());
    const std::string path = folder + "/preferences";
    const std::string bytes = GetParam().bytes();
    std::ofstream(path, std::ios::binary) << bytes;

    ChildProcess program = Start("broken");
    ASSERT_TRUE(program.WaitForOutput(started, 120)) << program.Output().substr(0, 2000);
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

namespace {
struct VersionRun
{
    const char* title;
    const char* environment;  // how the caller's shell differs
};

class VersionOption : public StartupTest, public ::testing::WithParamInterface<VersionRun>
{
};
}

// As a package script or a shell asks: the version on standard output and a
// zero exit, whether a display is there or not, and no window or lock taken.
TEST_P(VersionOption, PrintsTheBuiltVersionAndEnds)
{
    // bounded: a program that ignored the option would run on with its window
    const std::string command = std::string("timeout 60 env ") + GetParam().environment + " HOME='" + home + "' XDG_DATA_HOME='" +
                                home + "/data' '" KORVEL_PROGRAM "' --version 2>'" + home + "/stderr'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    std::ifstream errors(home + "/stderr");
    const std::string stderrText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "korvel-scanner " KORVEL_EXPECTED_VERSION "\n") << stderrText;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << stderrText;
    EXPECT_EQ(stderrText.find(started), std::string::npos) << stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Callers, VersionOption,
    ::testing::Values(VersionRun{"WithoutDisplay", "-u DISPLAY -u WAYLAND_DISPLAY"},
                      VersionRun{"OnTheDesktop", ""}),
    [](const ::testing::TestParamInfo<VersionRun>& info) { return std::string(info.param.title); });

// The log a shop is sent names the program that wrote it, from the first line on.
TEST_F(StartupTest, TheFirstLogLineNamesTheVersion)
{
    ChildProcess program = Start("program");
    ASSERT_TRUE(program.WaitForOutput(started, 60)) << program.Output();
    const std::string output = program.Output();
    const std::string first = output.substr(0, output.find('\n'));
    EXPECT_EQ(first.rfind("korvel-scanner: Korvel scanner " KORVEL_EXPECTED_VERSION " ", 0), 0u) << output;
}
