// Whole processes: start-up time, idle memory and idle wake-ups of the
// program next to a minimal wx program. Plain timing: the figures come from
// /proc and a monotonic clock, polled every millisecond.
//
//   bench_startup --program P --minimal M [--runs N] [--idle-seconds S] [--details FILE]
//
// Run it on an X display (xvfb-run -a); it starts trayer there so both
// programs keep their windows hidden as on a desktop with a notification area.
#include "bench/bench_support.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Task
{
    std::string name;
    long voluntary = 0;
    long involuntary = 0;
    unsigned long long cpuNs = 0;
};

/// Every thread of the process, by thread id.
std::map<int, Task> Tasks(pid_t pid)
{
    std::map<int, Task> tasks;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return tasks;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = folder + "/" + entry->d_name;
        Task task;
        std::istringstream status(ReadAll(base + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) task.name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) task.voluntary = std::atol(line.c_str() + 24);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) task.involuntary = std::atol(line.c_str() + 27);
        }
        task.cpuNs = std::strtoull(ReadAll(base + "/schedstat").c_str(), nullptr, 10);
        tasks[std::atoi(entry->d_name)] = task;
    }
    closedir(dir);
    return tasks;
}

unsigned long long CpuNs(pid_t pid)
{
    unsigned long long total = 0;
    for (const auto& task : Tasks(pid)) total += task.second.cpuNs;
    return total;
}

/// utime + stime of the whole process, in milliseconds.
double CpuTicksMs(pid_t pid)
{
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // state is field 3; utime and stime are fields 14 and 15
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

double RssMiB(pid_t pid)
{
    std::istringstream status(ReadAll("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& simFolder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
            entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || entry.rfind("KORVEL_SCANNER_SIM_DIR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
    // an empty simulator folder: no scanner behind any port
    env.push_back("KORVEL_SCANNER_SIM_DIR=" + simFolder);
    return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
        (void)err;
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 500; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

const auto kQuiet = std::chrono::milliseconds(500);  // no CPU time for this long: idle
const auto kGiveUp = std::chrono::seconds(30);

struct Launch
{
    pid_t pid = -1;
    double lineMs = -1;  // start to the marker line on standard error
    double idleMs = -1;  // start to the last CPU use before kQuiet of none
    double exitMs = -1;  // start to the end of the process
    double cpuAtLineMs = -1, cpuAtIdleMs = -1;  // all threads' CPU time then
};

/// Starts a program and follows it until it is idle or has ended.
Launch Follow(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile,
              const std::string& marker)
{
    Launch launch;
    std::remove(errFile.c_str());  // the marker of an earlier run must not count
    const Clock::time_point start = Clock::now();
    launch.pid = Spawn(args, env, errFile);
    unsigned long long lastCpu = 0;
    Clock::time_point lastChange = start;
    while (Clock::now() - start < kGiveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point now = Clock::now();
        if (launch.lineMs < 0 && ReadAll(errFile).find(marker) != std::string::npos) {
            launch.lineMs = Ms(now - start);
            launch.cpuAtLineMs = CpuNs(launch.pid) / 1e6;
        }
        int status;
        if (waitpid(launch.pid, &status, WNOHANG) == launch.pid) {
            launch.exitMs = Ms(now - start);
            launch.pid = -1;
            break;
        }
        const unsigned long long cpu = CpuNs(launch.pid);
        if (cpu != lastCpu) {
            lastCpu = cpu;
            lastChange = now;
        } else if (launch.lineMs >= 0 && now - lastChange >= kQuiet) {
            launch.idleMs = Ms(lastChange - start);
            launch.cpuAtIdleMs = cpu / 1e6;
            break;
        }
    }
    return launch;
}

double Median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct IdleSample
{
    std::map<int, Task> tasks;
    double cpuMs = 0;
};

IdleSample Sample(pid_t pid) { return IdleSample{Tasks(pid), CpuTicksMs(pid)}; }

struct IdleFigures
{
    long mainWakeups = 0;
    long allWakeups = 0;
    double cpuMs = 0;
};

IdleFigures Compare(const std::string& who, const IdleSample& before, const IdleSample& after, pid_t pid,
                    std::ostream& details)
{
    IdleFigures figures;
    figures.cpuMs = after.cpuMs - before.cpuMs;
    for (const auto& entry : after.tasks) {
        const auto earlier = before.tasks.find(entry.first);
        const Task none;
        const Task& was = earlier == before.tasks.end() ? none : earlier->second;
        const long wakeups = entry.second.voluntary - was.voluntary;
        figures.allWakeups += wakeups;
        if (entry.first == pid) figures.mainWakeups = wakeups;
        details << who << " thread " << entry.first << " (" << entry.second.name << (entry.first == pid ? ", main" : "")
                << "): " << wakeups << " voluntary, " << entry.second.involuntary - was.involuntary
                << " involuntary switches, " << (entry.second.cpuNs - was.cpuNs) / 1e6 << " ms on CPU"
                << (earlier == before.tasks.end() ? " (new)" : "") << "\n";
    }
    for (const auto& entry : before.tasks)
        if (!after.tasks.count(entry.first)) details << who << " thread " << entry.first << " ended\n";
    return figures;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}
}  // namespace

int main(int argc, char** argv)
{
    const std::string program = Option(argc, argv, "--program", "");
    const std::string minimal = Option(argc, argv, "--minimal", "");
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    const int idleSeconds = std::atoi(Option(argc, argv, "--idle-seconds", "60").c_str());
    const std::string detailsFile = Option(argc, argv, "--details", "/dev/stderr");
    if (program.empty() || minimal.empty() || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage: bench_startup --program P --minimal M [--runs N] [--idle-seconds S] "
                             "[--details FILE], on an X display\n");
        return 2;
    }
    std::ofstream details(detailsFile, std::ios::app);
    TempFolder temp("startup");
    const std::string sim = temp.Path() + "/sim";
    const std::string oursHome = temp.Path() + "/ours", minimalHome = temp.Path() + "/minimal";
    for (const std::string& folder : {sim, oursHome, minimalHome}) std::system(("mkdir -p '" + folder + "'").c_str());
    const auto oursEnv = ChildEnvironment(oursHome, sim);
    const auto minimalEnv = ChildEnvironment(minimalHome, sim);

    // A notification area, so both windows stay hidden as they do on a desktop.
    const pid_t trayer = Spawn({"/usr/bin/trayer"}, minimalEnv, temp.Path() + "/trayer.log");
    {
        int status = 0;
        const pid_t check = Spawn({minimal, "--wait-tray"}, minimalEnv, temp.Path() + "/wait.log");
        waitpid(check, &status, 0);
        details << "notification area: "
                << (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "trayer (windows hidden)"
                                                                   : "none (the program shows its window)")
                << "\n";
    }

    std::vector<double> oursLine, oursIdle, minimalLine, minimalExit, minimalIdle, oursCpu, minimalCpu;
    // one untimed round first, so every timed run finds the same warm caches
    for (int run = -1; run < runs; ++run) {
        const Launch ours = Follow({program}, oursEnv, temp.Path() + "/ours.log", "Korvel scanner started.");
        if (ours.pid > 0) Stop(ours.pid);
        const Launch once = Follow({minimal}, minimalEnv, temp.Path() + "/minimal.log", "frame created");
        if (once.pid > 0) Stop(once.pid);
        const Launch stay = Follow({minimal, "--stay"}, minimalEnv, temp.Path() + "/stay.log", "frame created");
        if (stay.pid > 0) Stop(stay.pid);
        details << "run " << run << ": program line " << ours.lineMs << " ms (CPU " << ours.cpuAtLineMs
                << " ms), idle " << ours.idleMs << " ms (CPU " << ours.cpuAtIdleMs << " ms); minimal line " << once.lineMs << " ms, exit " << once.exitMs << " ms; minimal --stay idle "
                << stay.idleMs << " ms (CPU " << stay.cpuAtIdleMs << " ms)\n";
        if (run < 0) continue;
        oursLine.push_back(ours.lineMs);
        oursIdle.push_back(ours.idleMs);
        minimalLine.push_back(once.lineMs);
        minimalExit.push_back(once.exitMs);
        minimalIdle.push_back(stay.idleMs);
        oursCpu.push_back(ours.cpuAtIdleMs);
        minimalCpu.push_back(stay.cpuAtIdleMs);
    }

    PrintRow("Start to \"started\" line", Median(oursLine), Median(minimalLine), "ms",
             "minimal wx: start to frame created");
    PrintRow("Start to end of first scan cycle (idle)", Median(oursIdle), Median(minimalExit), "ms",
             "minimal wx: start to exit");
    PrintRow("Start to end of first scan cycle (idle)", Median(oursIdle), Median(minimalIdle), "ms",
             "minimal wx --stay: start to idle");
    // wall time suffers from whatever else the machine runs; CPU time much less
    PrintRow("Start-up CPU time to idle, all threads", Median(oursCpu), Median(minimalCpu), "ms",
             "minimal wx --stay");

    // Both side by side for the idle window.
    const Launch ours = Follow({program}, oursEnv, temp.Path() + "/ours-idle.log", "Korvel scanner started.");
    const Launch stay = Follow({minimal, "--stay"}, minimalEnv, temp.Path() + "/stay-idle.log", "frame created");
    if (ours.pid <= 0 || stay.pid <= 0 || ours.idleMs < 0 || stay.idleMs < 0) {
        details << "a program ended or never went idle; no idle figures\n";
        if (ours.pid > 0) Stop(ours.pid);
        if (stay.pid > 0) Stop(stay.pid);
        kill(trayer, SIGTERM);
        waitpid(trayer, nullptr, 0);
        return 1;
    }
    PrintRow("Idle resident memory (VmRSS)", RssMiB(ours.pid), RssMiB(stay.pid), "MiB", "minimal wx --stay");
    const IdleSample oursBefore = Sample(ours.pid), stayBefore = Sample(stay.pid);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const IdleSample oursAfter = Sample(ours.pid), stayAfter = Sample(stay.pid);
    const IdleFigures oursIdleFigures = Compare("program", oursBefore, oursAfter, ours.pid, details);
    const IdleFigures stayIdleFigures = Compare("minimal", stayBefore, stayAfter, stay.pid, details);
    const std::string window = "Idle " + std::to_string(idleSeconds) + " s: ";
    PrintRow(window + "wake-ups, main thread", oursIdleFigures.mainWakeups, stayIdleFigures.mainWakeups, "count",
             "minimal wx --stay");
    PrintRow(window + "wake-ups, all threads", oursIdleFigures.allWakeups, stayIdleFigures.allWakeups, "count",
             "minimal wx --stay");
    PrintRow(window + "CPU time (utime+stime)", oursIdleFigures.cpuMs, stayIdleFigures.cpuMs, "ms",
             "minimal wx --stay");
    details << "program standard error:\n" << ReadAll(temp.Path() + "/ours-idle.log");

    Stop(ours.pid);
    Stop(stay.pid);
    kill(trayer, SIGTERM);
    waitpid(trayer, nullptr, 0);
    return 0;
}
