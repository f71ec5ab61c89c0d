// Whole processes: start-up CPU and time, idle memory and idle wake-ups of the
// program next to the least wx tray program, the same without its tray icon
// and (given) the same linked with every wx library of the program, in
// interleaved runs. The figures come
// from /proc and a monotonic clock, polled every millisecond.
//
//   bench_startup --program P --minimal M [--minimal-all M2] [--runs N] [--idle-seconds S] [--details FILE]
//
// Run it on an X display (xvfb-run -a); it starts trayer there so all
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
    const std::string minimalAll = Option(argc, argv, "--minimal-all", "");
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    const int idleSeconds = std::atoi(Option(argc, argv, "--idle-seconds", "12").c_str());
    const std::string detailsFile = Option(argc, argv, "--details", "/dev/stderr");
    if (program.empty() || minimal.empty() || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage: bench_startup --program P --minimal M [--minimal-all M2] [--runs N] "
                             "[--idle-seconds S] [--details FILE], on an X display\n");
        return 2;
    }
    std::ofstream details(detailsFile, std::ios::app);
    TempFolder temp("startup");
    const std::string sim = temp.Path() + "/sim";
    // index 0 is ours, then the baselines; each starts in a home of its own
    struct Contender
    {
        std::string who;
        std::vector<std::string> args;
        std::string marker;
        std::vector<std::string> env;
        std::vector<RunFigures> runs;
    };
    std::vector<Contender> contenders = {
        {"program", {program}, "Korvel scanner started.", {}, {}},
        {"minimal", {minimal, "--stay"}, "frame created", {}, {}}};
    contenders.push_back({"frame-only", {minimal, "--stay", "--frame-only"}, "frame created", {}, {}});
    if (!minimalAll.empty()) contenders.push_back({"minimal-all", {minimalAll, "--stay"}, "frame created", {}, {}});
    std::system(("mkdir -p '" + sim + "'").c_str());
    for (Contender& c : contenders) {
        const std::string home = temp.Path() + "/" + c.who;
        std::system(("mkdir -p '" + home + "'").c_str());
        c.env = ChildEnvironment(home, sim);
    }

    // A notification area, so every window stays hidden as it does on a desktop.
    const pid_t trayer = Spawn({"/usr/bin/trayer"}, contenders[1].env, temp.Path() + "/trayer.log");
    {
        int status = 0;
        const pid_t check = Spawn({minimal, "--wait-tray"}, contenders[1].env, temp.Path() + "/wait.log");
        waitpid(check, &status, 0);
        details << "notification area: "
                << (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "trayer (windows hidden)"
                                                                   : "none (the program shows its window)")
                << "\n";
    }

    const auto start = [&](const Contender& c) {
        return Follow(c.args, c.env, temp.Path() + "/" + c.who + ".log", c.marker);
    };
    // One untimed round first, so every timed run finds the same warm caches.
    for (const Contender& c : contenders) {
        const Launch warm = start(c);
        if (warm.pid > 0) Stop(warm.pid);
    }

    const size_t count = contenders.size();
    for (int run = 0; run < runs; ++run) {
        // which program starts first rotates; the earlier ones idle while the later start
        std::vector<Launch> launches(count);
        for (size_t turn = 0; turn < count; ++turn) {
            const size_t index = (turn + run) % count;
            launches[index] = start(contenders[index]);
        }
        std::vector<RunFigures> figures(count);
        details << "run " << run << ":";
        for (size_t i = 0; i < count; ++i) {
            const Launch& l = launches[i];
            if (l.pid > 0 && l.idleMs >= 0) figures[i] = {l.cpuMs, l.idleMs, RssMiB(l.pid), {}};
            details << " " << contenders[i].who << " CPU " << figures[i].cpuMs << " ms, idle at " << figures[i].idleMs
                    << " ms, " << figures[i].rssMiB << " MiB;";
        }
        details << "\n";
        // all side by side for the idle window
        bool allRunning = true;
        for (const Launch& l : launches) allRunning = allRunning && l.pid > 0;
        if (allRunning) {
            std::vector<IdleSample> before;
            for (const Launch& l : launches) before.push_back(Sample(l.pid));
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            for (size_t i = 0; i < count; ++i)
                figures[i].idle =
                    Compare(contenders[i].who, before[i], Sample(launches[i].pid), launches[i].pid, details);
        }
        if (run == 0 && launches[0].pid > 0) details << "program standard error:\n" << ReadAll(launches[0].errFile);
        for (size_t i = 0; i < count; ++i) {
            if (launches[i].pid > 0) Stop(launches[i].pid);
            contenders[i].runs.push_back(figures[i]);
        }
    }

    const auto pairs = [&](size_t baseline, double RunFigures::*field) {
        Pairs p;
        for (const RunFigures& r : contenders[0].runs) p.ours.push_back(r.*field);
        for (const RunFigures& r : contenders[baseline].runs) p.baseline.push_back(r.*field);
        return p;
    };
    const auto idlePairs = [&](size_t baseline, double IdleFigures::*field) {
        Pairs p;
        for (const RunFigures& r : contenders[0].runs) p.ours.push_back(r.idle.*field);
        for (const RunFigures& r : contenders[baseline].runs) p.baseline.push_back(r.idle.*field);
        return p;
    };
    const std::string least = "hidden frame + 96 px tray icon, wx core and base";
    const std::string frameOnly = "hidden frame alone, wx core and base";
    const std::string all = "frame + tray icon, linked with all the program's wx libraries";
    const std::string cpu = "Start-up CPU, exec to end of first cycle", rss = "Idle resident memory (VmRSS)";
    PrintRow(cpu, pairs(1, &RunFigures::cpuMs), "ms", least, 1.4);
    PrintRow(cpu, pairs(2, &RunFigures::cpuMs), "ms", frameOnly);
    if (count > 3) PrintRow(cpu, pairs(3, &RunFigures::cpuMs), "ms", all);
    PrintRow("Start to idle, main thread (wall)", pairs(1, &RunFigures::idleMs), "ms", least);
    PrintRow(rss, pairs(1, &RunFigures::rssMiB), "MiB", least, 1.25);
    PrintRow(rss, pairs(2, &RunFigures::rssMiB), "MiB", frameOnly);
    if (count > 3) PrintRow(rss, pairs(3, &RunFigures::rssMiB), "MiB", all);
    const std::string window = "Idle " + std::to_string(idleSeconds) + " s: ";
    PrintRow(window + "wake-ups, main thread", idlePairs(1, &IdleFigures::mainWakeups), "count", least);
    PrintRow(window + "wake-ups, all threads", idlePairs(1, &IdleFigures::allWakeups), "count", least);
    PrintRow(window + "CPU time", idlePairs(1, &IdleFigures::cpuMs), "ms", least);

    kill(trayer, SIGTERM);
    waitpid(trayer, nullptr, 0);
    return 0;
}
