#pragma once
// A child program the tests start and end, its standard error captured in a file.
#include <string>
#include <sys/types.h>
#include <vector>

/// A child program with its standard error captured in a file.
class ChildProcess
{
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& stderrFile);
    ~ChildProcess();

    /// Waits up to seconds for text to appear in the child's standard error.
    bool WaitForOutput(const std::string& text, int seconds) const;
    bool IsRunning();
    /// Sends sig and waits (bounded) for the end; true when it ended.
    bool Stop(int sig, int seconds);
    std::string Output() const;
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    std::string stderrFile;
};
