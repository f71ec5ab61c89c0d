#include "bench/bench_support.h"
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

void PrintRow(const std::string& label, double ours, double baseline, const std::string& unit,
              const std::string& baselineName)
{
    std::printf("ROW|%s|%.6g|%.6g|%s|%s\n", label.c_str(), ours, baseline, unit.c_str(), baselineName.c_str());
    std::fflush(stdout);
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
        _exit(127);
    }
    close(out[1]);
    // The address line comes first; a shop that is not up in 10 s is a failure.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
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
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

TempFolder::TempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/korvel-bench-" + tag + "-XXXXXX";
    if (mkdtemp(&pattern[0])) path = pattern;
}

TempFolder::~TempFolder()
{
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

void MedianCollector::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // the function and its arguments, without the time and repetition suffixes
        const std::string name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            medians[name] = seconds;
        else if (run.run_type == Run::RT_Iteration)
            singles[name] = seconds;
    }
}

double MedianCollector::Seconds(const std::string& name) const
{
    auto found = medians.find(name);
    if (found != medians.end()) return found->second;
    found = singles.find(name);
    return found != singles.end() ? found->second : -1;
}

void RunBenchmarks(MedianCollector& collector)
{
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
}

BarcodeList MakeRecords(int count)
{
    BarcodeList records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "40%011d", i);
        records.push_back(BarcodeRecord{"2024-05-01 10:20:30", digits});
    }
    return records;
}
