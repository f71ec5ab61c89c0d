/*
 * Starts a program with its standard error sent to a file, and lets a test poll that file and end
 * the program. Both waits look every 50 ms until a deadline. The process id becomes -1 once the
 * exit is collected, so no later signal can hit a process that reuses the number.
 */
#include "tests/app/process.h"
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& stderrFile)
    : stderrFile(stderrFile)
{
    pid = fork();
    if (pid == 0) {
        int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        // putenv keeps the pointer, which is fine as env lives until execv. In glibc an entry
        // without "=", such as "XDG_RUNTIME_DIR", removes the variable.
        for (const std::string& kv : env)
            putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and buffers inherited from
        // the test.
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (IsRunning())
        Stop(SIGKILL, 10);
}

std::string ChildProcess::Output() const
{
    std::ifstream in(stderrFile);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool ChildProcess::WaitForOutput(const std::string& text, int seconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Output().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool ChildProcess::IsRunning()
{
    if (pid <= 0)
        return false;
    int status;
    // Returns 0 while the child runs; a match also reaps it.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::Stop(int sig, int seconds)
{
    if (!IsRunning())
        return true;
    kill(pid, sig);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!IsRunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
