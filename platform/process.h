#pragma once

// Child processes started from a command line the way the programs build them: split by the
// Microsoft C runtime's rules, no shell, own process group, no inherited descriptors, the
// caller's environment and working directory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Blanks separate words; double quotes group and are removed; 2n backslashes before a quote give
// n backslashes and a quote toggle, 2n+1 give n and a literal quote; other backslashes stay.
// Inside quotes a doubled quote "" gives one literal quote, as the current runtime does.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The words of a command line as a start without a separate program name takes them: when the
// line begins with an unquoted path holding blanks, the text up to the end of each word in turn
// is tried and the first that names an executable file (searched in PATH when it holds no "/")
// is the program, the rest of the line its arguments split as usual. A quote in the text tried
// ends the trying; a line no such text resolves is split as SplitCommandLine splits it.
std::vector<std::string> ResolveCommandLine(std::string_view commandLine);

struct ExitStatus {
    bool signalled = false;  // ended by a signal: an abnormal end
    int code = 0;            // exit code as a signed 8-bit value, or the signal number
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is left running and reaped in the background.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The program and its arguments as ResolveCommandLine finds them. False with the system's
    // text when nothing could be started (empty line, missing or unexecutable file).
    bool Start(std::string_view commandLine, std::string* error = nullptr);
    bool Start(const std::vector<std::string>& argv, std::string* error = nullptr);
    // name=value in the environment of the children started from now on, in place of any value
    // of name the caller's environment holds.
    void SetEnvironmentValue(const std::string& name, const std::string& value);

    int pid() const { return m_pid; }
    // Non-blocking; collects the status once the child has ended.
    bool IsRunning();
    // Blocks until the child ends.
    ExitStatus Wait();
    // Waits at most timeoutMs; the status when it ended in time.
    std::optional<ExitStatus> WaitFor(std::uint32_t timeoutMs);
    // SIGKILL to the child's process group.
    void Kill();
    std::optional<ExitStatus> status() const { return m_status; }

private:
    int m_pid = -1;
    std::optional<ExitStatus> m_status;
    std::vector<std::string> m_environment;  // "name=value" entries
};

// Starts a program that nobody waits for; it is reaped when it ends, so no zombie is left.
bool StartDetached(std::string_view commandLine, std::string* error = nullptr);
// The same with the words already split: argv[0] is the program.
bool StartDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace platform
