// The korvel-demo-shop program itself: its options and its --once mode.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "shop_client.h"

extern char** environ;

namespace {

/// The program as a child process with its output on pipes.
class ShopProcess
{
public:
    explicit ShopProcess(const std::vector<std::string>& options)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv{const_cast<char*>(KORVEL_DEMO_SHOP_PROGRAM)};
        for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, KORVEL_DEMO_SHOP_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        stdoutFd = out[0];
        stderrFd = err[0];
    }

    ~ShopProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(stdoutFd);
        close(stderrFd);
    }

    /// Reads stdout up to the first line end; empty when none comes in time.
    std::string FirstLine()
    {
        while (stdoutText.find('\n') == std::string::npos && ReadSome(stdoutFd, stdoutText)) {}
        const size_t end = stdoutText.find('\n');
        return end == std::string::npos ? std::string() : stdoutText.substr(0, end);
    }

    /// Waits for the program to close its output and end; -1 when it does not in time.
    int ExitCode()
    {
        while (ReadSome(stdoutFd, stdoutText)) {}
        while (ReadSome(stderrFd, stderrText)) {}
        int status = 0;
        if (!finishedInTime || waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string stdoutText, stderrText;

private:
    // false at end of file or when the deadline has passed
    bool ReadSome(int fd, std::string& text)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            finishedInTime = false;
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid = -1;
    int stdoutFd = -1, stderrFd = -1;
    bool finishedInTime = true;
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DemoShopProgram, OnceAnswersOneOrderFromTheAccountsFileThenEnds)
{
    const std::string folder = MakeScratchFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/accounts") << "kim:s3cret:x y\n";

    ShopProcess shop({"--port", "0", "--once", "--quiet", "--accounts", folder + "/accounts",
                      "--orders-log", folder + "/orders.log"});
    const std::string line = shop.FirstLine();
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line << shop.stderrText;
    const std::string url = line.substr(std::string("listening on ").size());

    const std::string body = "login=kim&password=s3cret%3Ax+y&barcode_number=1&barcodes[]=4001";
    const ShopReply reply = Fetch(url + "/api/orders", &body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(RedirectUrl(reply.body), url + "/orders/1");

    EXPECT_EQ(shop.ExitCode(), 0) << shop.stderrText;
    EXPECT_EQ(shop.stdoutText, line + "\n"); // --quiet: the address only
    const std::string logged = ReadText(folder + "/orders.log");
    EXPECT_EQ(logged, "order 1: status 200, user \"kim\", 1 barcode(s), barcode_number \"1\": \"4001\"\n");
    std::filesystem::remove_all(folder);
}

TEST(DemoShopProgram, RejectsBadOptionsWithAReason)
{
    const struct
    {
        std::vector<std::string> options;
        std::string reason;
    } cases[] = {
        {{"--port", "70000"}, "--port wants 0 to 65535"},
        {{"--port"}, "--port needs a value"},
        {{"--status", "42"}, "--status wants 200 to 599"},
        {{"--accounts", "/nonexistent/accounts"}, "cannot read /nonexistent/accounts"},
        {{"--verbose"}, "unknown option --verbose"},
    };
    for (const auto& c : cases) {
        ShopProcess shop(c.options);
        EXPECT_EQ(shop.ExitCode(), 2) << c.reason;
        EXPECT_NE(shop.stderrText.find(c.reason), std::string::npos) << shop.stderrText;
        EXPECT_EQ(shop.stdoutText, "");
    }
}

} // namespace
