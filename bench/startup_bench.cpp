// Whole processes: start-up CPU and time, idle memory and idle wake-ups of the
// program next to a minimal wx program, in interleaved runs. The figures come
// from /proc and a monotonic clock, polled every millisecond.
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

const auto kQuiet = std::chrono::milliseconds(500);  // main thread off the CPU this long: idle
const auto kGiveUp = std::chrono::seconds(60);

unsigned long long ThreadCpuNs(pid_t pid, pid_t tid)
{
    return std::strtoull(
        ReadAll("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat").c_str(), nullptr, 10);
}

struct Launch
{
    pid_t pid = -1;
    double idleMs = -1;  // exec to the main thread's last CPU use before kQuiet of none
    double cpuMs = -1;   // all threads' CPU time at that moment
    std::string errFile;
};

/// Starts a program and follows it until its main thread has gone idle: the
/// end of its start-up (for ours, the end of the first scan cycle and of the
/// event loop's first pass). Helper threads of GLib waking later do not count.
Launch Follow(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile,
              const std::string& marker)
{
    Launch launch;
    launch.errFile = errFile;
    std::remove(errFile.c_str());  // the marker of an earlier run must not count
    const Clock::time_point start = Clock::now();
    launch.pid = Spawn(args, env, errFile);
    unsigned long long lastMain = 0, cpuAtLastMain = 0;
    Clock::time_point lastChange = start;
    bool marked = false;
    while (Clock::now() - start < kGiveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point now = Clock::now();
        int status;
        if (waitpid(launch.pid, &status, WNOHANG) == launch.pid) {
            launch.pid = -1;  // ended before going idle: a failed run
            return launch;
        }
        if (!marked)
            marked = ReadAll(errFile).find(marker) != std::string::npos;
        const unsigned long long main = ThreadCpuNs(launch.pid, launch.pid);
        if (main != lastMain) {
            lastMain = main;
            cpuAtLastMain = CpuNs(launch.pid);
            lastChange = now;
        } else if (marked && now - lastChange >= kQuiet) {
            launch.idleMs = Ms(lastChange - start);
            launch.cpuMs = cpuAtLastMain / 1e6;
            return launch;
        }
    }
    return launch;
}

struct IdleSample
{
    std::map<int, Task> tasks;
    double cpuMs = 0;
};

IdleSample Sample(pid_t pid) { return IdleSample{Tasks(pid), CpuTicksMs(pid)}; }

struct IdleFigures
{
    double mainWakeups = -1;
    double allWakeups = -1;
    double cpuMs = -1;
};

IdleFigures Compare(const std::string& who, const IdleSample& before, const IdleSample& after, pid_t pid,
                    std::ostream& details)
{
    IdleFigures figures{0, 0, after.cpuMs - before.cpuMs};
    for (const auto& entry : after.tasks) {
        const auto earlier = before.tasks.find(entry.first);
        const Task none;
        const Task& was = earlier == before.tasks.end() ? none : earlier->second;
        const long wakeups = entry.second.voluntary - was.voluntary;
        figures.allWakeups += wakeups;
        if (entry.first == pid) figures.mainWakeups = wakeups;
        details << "  " << who << " thread " << entry.first << " (" << entry.second.name
                << (entry.first == pid ? ", main" : "") << "): " << wakeups << " voluntary, "
                << entry.second.involuntary - was.involuntary << " involuntary switches, "
                << (entry.second.cpuNs - was.cpuNs) / 1e6 << " ms on CPU"
                << (earlier == before.tasks.end() ? " (new)" : "") << "\n";
    }
    for (const auto& entry : before.tasks)
        if (!after.tasks.count(entry.first)) details << "  " << who << " thread " << entry.first << " ended\n";
    return figures;
}

/// Every figure of one run, ours or the minimal program's.
struct RunFigures
{
    double cpuMs = -1, idleMs = -1, rssMiB = -1;
    IdleFigures idle;
};
}  // namespace

int main(int argc, char** argv)
{
    const std::string program = Option(argc, argv, "--program", "");
    const std::string minimal = Option(argc, argv, "--minimal", "");
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    const int idleSeconds = std::atoi(Option(argc, argv, "--idle-seconds", "12").c_str());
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

    const auto startOurs = [&] {
        return Follow({program}, oursEnv, temp.Path() + "/ours.log", "Korvel scanner started.");
    };
    const auto startMinimal = [&] {
        return Follow({minimal, "--stay"}, minimalEnv, temp.Path() + "/minimal.log", "frame created");
    };
    // One untimed round first, so every timed run finds the same warm caches.
    for (const Launch& warm : {startOurs(), startMinimal()})
        if (warm.pid > 0) Stop(warm.pid);

    std::vector<RunFigures> oursRuns, minimalRuns;
    for (int run = 0; run < runs; ++run) {
        // which program starts first alternates; the first is idle while the second starts
        Launch ours, least;
        if (run % 2 == 0) {
            ours = startOurs();
            least = startMinimal();
        } else {
            least = startMinimal();
            ours = startOurs();
        }
        RunFigures o, m;
        if (ours.pid > 0 && ours.idleMs >= 0) o = {ours.cpuMs, ours.idleMs, RssMiB(ours.pid), {}};
        if (least.pid > 0 && least.idleMs >= 0) m = {least.cpuMs, least.idleMs, RssMiB(least.pid), {}};
        details << "run " << run << ": program CPU " << o.cpuMs << " ms, idle at " << o.idleMs << " ms, "
                << o.rssMiB << " MiB; minimal CPU " << m.cpuMs << " ms, idle at " << m.idleMs << " ms, " << m.rssMiB
                << " MiB\n";
        // both side by side for the idle window
        if (ours.pid > 0 && least.pid > 0) {
            const IdleSample oursBefore = Sample(ours.pid), leastBefore = Sample(least.pid);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            const IdleSample oursAfter = Sample(ours.pid), leastAfter = Sample(least.pid);
            o.idle = Compare("program", oursBefore, oursAfter, ours.pid, details);
            m.idle = Compare("minimal", leastBefore, leastAfter, least.pid, details);
        }
        if (run == 0 && ours.pid > 0) details << "program standard error:\n" << ReadAll(ours.errFile);
        if (ours.pid > 0) Stop(ours.pid);
        if (least.pid > 0) Stop(least.pid);
        oursRuns.push_back(o);
        minimalRuns.push_back(m);
    }

    const auto pairs = [&](double RunFigures::*field) {
        Pairs p;
        for (const RunFigures& r : oursRuns) p.ours.push_back(r.*field);
        for (const RunFigures& r : minimalRuns) p.baseline.push_back(r.*field);
        return p;
    };
    const auto idlePairs = [&](double IdleFigures::*field) {
        Pairs p;
        for (const RunFigures& r : oursRuns) p.ours.push_back(r.idle.*field);
        for (const RunFigures& r : minimalRuns) p.baseline.push_back(r.idle.*field);
        return p;
    };
    const std::string baseline = "minimal wx program (hidden frame)";
    PrintRow("Start-up CPU, exec to end of first cycle", pairs(&RunFigures::cpuMs), "ms", baseline, 1.8);
    PrintRow("Start to idle, main thread (wall)", pairs(&RunFigures::idleMs), "ms", baseline);
    PrintRow("Idle resident memory (VmRSS)", pairs(&RunFigures::rssMiB), "MiB", baseline, 1.4);
    const std::string window = "Idle " + std::to_string(idleSeconds) + " s: ";
    PrintRow(window + "wake-ups, main thread", idlePairs(&IdleFigures::mainWakeups), "count", baseline);
    PrintRow(window + "wake-ups, all threads", idlePairs(&IdleFigures::allWakeups), "count", baseline);
    PrintRow(window + "CPU time", idlePairs(&IdleFigures::cpuMs), "ms", baseline);

    kill(trayer, SIGTERM);
    waitpid(trayer, nullptr, 0);
    return 0;
}
