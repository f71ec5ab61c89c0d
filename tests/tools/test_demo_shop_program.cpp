// The korvel-demo-shop program itself: its options and its --once mode.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "shop_client.h"

extern char** environ;

namespace {

/// The program as a child process with its output on pipes.
class ShopProcess
{
public:
    // Spawns the program with its stdout and stderr on two pipes. If the pipes or the spawn fail,
    // pid stays or becomes -1, and the destructor then has no process to kill.
    explicit ShopProcess(const std::vector<std::string>& options)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child has no use for the read ends. Were it to keep them, its writes would not fail
        // once the test had closed its own.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv{const_cast<char*>(KORVEL_DEMO_SHOP_PROGRAM)};
        for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
        // The argument list must end in a null pointer. The other entries point into options,
        // which is alive until the constructor returns.
        argv.push_back(nullptr);
        if (posix_spawn(&pid, KORVEL_DEMO_SHOP_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copies of the write ends: while one is open, reading never
        // reaches end of file and ExitCode would run into the deadline.
        close(out[1]);
        close(err[1]);
        stdoutFd = out[0];
        stderrFd = err[0];
    }

    ~ShopProcess()
    {
        // Ends a program that is still running, as after a failed ASSERT, and reaps it so no
        // zombie is left. ExitCode sets pid to -1 once it has reaped the child, so a number the
        // system may have reused is not killed.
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
        // One read may bring more than a line. The surplus stays in stdoutText, where later calls
        // and the tests find it.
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
        // Waits for the process only if both streams ended before the deadline; otherwise waitpid
        // could block for as long as the program runs. A program ended by a signal also gives -1.
        if (!finishedInTime || waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string stdoutText, stderrText;

private:
    // false at end of file or when the deadline has passed
    bool ReadSome(int fd, std::string& text)
    {
        // The time left is worked out anew for each read, because the deadline covers the object's
        // whole life: if the first line took 5 s, later reads share the remaining 15 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            // Stays false from here on, which lets ExitCode tell a time-out from a normal end of
            // file, as both return false.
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
    // Set when the object is constructed, so the 20 seconds include starting the program.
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
    // The temporary stream is closed at the end of this statement, so the account is on disk
    // before the program starts. The password holds a colon and a space: only the first colon in
    // the line separates it from the name, and the form below sends it as s3cret%3Ax+y.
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

    // With --once the program must end by itself after the order, with code 0. This call also
    // collects the rest of the output, so the next check sees everything that was printed.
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
        // Must come before the checks on the texts, since it is what reads both streams to their
        // end. Each bad option has to give code 2, a reason on stderr and nothing on stdout.
        EXPECT_EQ(shop.ExitCode(), 2) << c.reason;
        EXPECT_NE(shop.stderrText.find(c.reason), std::string::npos) << shop.stderrText;
        EXPECT_EQ(shop.stdoutText, "");
    }
}

/// A plain TCP connection to the shop, for clients that misbehave.
int Connect(const std::string& url)
{
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval limit{15, 0};  // a client that is never answered still ends
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

std::string StartedShopUrl(ShopProcess& shop)
{
    const std::string line = shop.FirstLine();
    const std::string prefix = "listening on ";
    // An empty result means that the program printed no address in time or that its first line was
    // something else.
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : std::string();
}

TEST(DemoShopProgram, ClientsThatTrickleTheirHeadersNeitherStallTheShopNorStayForever)
{
    ShopProcess shop({"--port", "0", "--quiet"});
    const std::string url = StartedShopUrl(shop);
    ASSERT_FALSE(url.empty()) << shop.stderrText;

    // Twice as many slow clients as the library has worker threads, each sending
    // a header byte now and then and never finishing its request.
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(Connect(url));
        ASSERT_GE(slow.back(), 0);
        // The blank line that ends the headers is left out, so the shop has to keep waiting for
        // more.
        const std::string start = "POST /api/orders HTTP/1.1\r\nHost: shop\r\n";
        ASSERT_EQ(send(slow.back(), start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        const char header[] = "X-Slow: 1\r\n";
        // Sends one byte to each client every 100 ms, going round the 11 characters of the header,
        // so a full header line takes 1.1 s and no blank line ever comes. The step limit ends the
        // thread after about 200 s at the latest. The flags matter: a connection the shop has
        // closed must not raise SIGPIPE, and a full one must not hold up the others.
        for (size_t i = 0; trickling && i < 2000; ++i) {
            for (int fd : slow) send(fd, &header[i % (sizeof header - 1)], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // While they trickle, a normal visitor is served.
    const ShopReply page = Fetch(url + "/register");
    // An EXPECT, because an ASSERT would return while the trickle thread is still running.
    EXPECT_EQ(page.status, 200);

    // And the shop cuts each slow client off instead of waiting on it for ever.
    int cut = 0;
    // One time limit for all 16 clients together, not 30 s for each.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int fd : slow) {
        // an answer such as 400 may come first; then the end of the stream or a reset
        for (;;) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (wait.count() <= 0 || poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
            char buffer[512];
            // Zero is an orderly end and a negative result a reset; both count as cut off. Data
            // only sends the loop round again.
            if (recv(fd, buffer, sizeof buffer, 0) <= 0) {
                ++cut;
                break;
            }
        }
    }
    // The thread has to be finished before the sockets are closed, or it could send to a
    // descriptor number already used for something else.
    trickling = false;
    trickle.join();
    for (int fd : slow) close(fd);
    EXPECT_EQ(cut, 16);
}

TEST(DemoShopProgram, RefusesHugeRequestHeadsAndGoesOn)
{
    ShopProcess shop({"--port", "0", "--quiet"});
    const std::string url = StartedShopUrl(shop);
    ASSERT_FALSE(url.empty()) << shop.stderrText;

    const int fd = Connect(url);
    ASSERT_GE(fd, 0);
    const std::string start = "GET /register HTTP/1.1\r\nHost: shop\r\n";
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    const std::string line = "X-Fill: " + std::string(1014, 'a') + "\r\n";  // 1 KiB
    const size_t wanted = 32 * 1024 * 1024;
    size_t taken = 0;
    // Stops early when the shop closes the connection or when a send has waited out the 15 s limit
    // set in Connect. Otherwise it goes on until 32 MiB, or 32,768 such lines, have been taken.
    while (taken < wanted) {
        const ssize_t n = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        taken += static_cast<size_t>(n);
    }
    std::string answer(64, '\0');
    // An answer is read only if sending stopped early; a shop that took everything has already
    // failed, and waiting for it would gain nothing.
    const ssize_t got = taken < wanted ? recv(fd, &answer[0], answer.size(), 0) : -1;
    answer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    close(fd);
    EXPECT_LT(taken, wanted) << "the shop read all 32 MiB of header lines";
    if (!answer.empty()) {  // the answer may be lost to the reset of a closed connection
        // Compares the 13 characters up to the space after the code; 431 is HTTP's status for
        // header fields that are too large.
        EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 431 "), 0) << answer;
    }

    EXPECT_EQ(Fetch(url + "/register").status, 200);
}

} // namespace
