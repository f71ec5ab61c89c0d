/*
 * Measures two computations in turn, prints the figures as one pipe-separated row, and supplies
 * what such measurements need: a child process that reports its address, a scratch folder and
 * generated barcodes. Interleave fills two vectors that match by index, and PrintRow relies on
 * that to form one ratio per run. A negative time marks a failed run and drops the whole pair. The
 * child process and the folder last as long as the objects that hold them.
 */
#include "bench/bench_support.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Sorts its own copy, so the caller's run order stays. The list must not be empty, or mid - 1
// wraps around. For 4, 1, 3, 2 mid is 2 and the result (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}
}

Pairs Interleave(int runs, const std::function<double()>& ours, const std::function<double()>& baseline)
{
    Pairs pairs;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            pairs.ours.push_back(ours());
            pairs.baseline.push_back(baseline());
        } else {
            pairs.baseline.push_back(baseline());
            pairs.ours.push_back(ours());
        }
    }
    return pairs;
}

void PrintRow(const std::string& label, const Pairs& pairs, const std::string& unit, const std::string& baselineName,
              double goal)
{
    // a run counts only when both sides of it succeeded
    std::vector<double> ours, baseline, ratios;
    for (size_t i = 0; i < pairs.ours.size() && i < pairs.baseline.size(); ++i) {
        if (pairs.ours[i] < 0 || pairs.baseline[i] < 0)
            continue;
        ours.push_back(pairs.ours[i]);
        baseline.push_back(pairs.baseline[i]);
        // A baseline of 0 gives no ratio, though its times still count, so ratios can be shorter
        // than ours.
        if (pairs.baseline[i] > 0)
            ratios.push_back(pairs.ours[i] / pairs.baseline[i]);
    }
    // A row without a good run keeps the same twelve fields, so the columns stay in place for the
    // reader.
    if (ours.empty()) {
        std::printf("ROW|%s|failed|failed|failed|failed|-|-|0|%s|%s|%s\n", label.c_str(), unit.c_str(),
                    goal > 0 ? std::to_string(goal).c_str() : "-", baselineName.c_str());
    } else {
        const std::string ratioMin = ratios.empty() ? "-" : std::to_string(*std::min_element(ratios.begin(), ratios.end()));
        const std::string ratioMedian = ratios.empty() ? "-" : std::to_string(Median(ratios));
        char goalText[32] = "-";
        if (goal > 0)
            std::snprintf(goalText, sizeof goalText, "%g", goal);
        std::printf("ROW|%s|%.6g|%.6g|%.6g|%.6g|%s|%s|%zu|%s|%s|%s\n", label.c_str(),
                    *std::min_element(ours.begin(), ours.end()), Median(ours),
                    *std::min_element(baseline.begin(), baseline.end()), Median(baseline), ratioMin.c_str(),
                    ratioMedian.c_str(), ours.size(), unit.c_str(), goalText, baselineName.c_str());
    }
    std::fflush(stdout);
}

double TimeMs(const std::function<void()>& f, int iterations)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        f();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / iterations;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    // The first match wins; a name that comes last has no value after it and yields the fallback.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

DemoShop::DemoShop(const std::string& program)
{
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "--port", "0", "--quiet", static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With the parent's write end still open, read would never report the end of output if the
    // child died.
    close(out[1]);
    // The address line comes first; a shop that is not up in 10 s is a failure.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Waking at least every 100 ms lets the loop check the deadline even when the child stays
        // silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);  // --quiet: nothing more is written
    const std::string prefix = "listening on ";
    const size_t at = text.find(prefix);
    const size_t end = text.find('\n');
    if (at != std::string::npos && end != std::string::npos)
        address = text.substr(at + prefix.size(), end - at - prefix.size());
}

DemoShop::~DemoShop()
{
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

TempFolder::TempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/korvel-bench-" + tag + "-XXXXXX";
    // mkdtemp fills in the X characters in place; on failure path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(&pattern[0])) path = pattern;
}

TempFolder::~TempFolder()
{
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

BarcodeList MakeRecords(int count)
{
    BarcodeList records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char digits[16];
        // Two fixed digits and eleven padded ones make 13, so 7 becomes 4000000000007 and each
        // record differs.
        std::snprintf(digits, sizeof digits, "40%011d", i);
        records.push_back(BarcodeRecord{"2024-05-01 10:20:30", digits});
    }
    return records;
}
