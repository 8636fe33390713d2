#include "platform/process.h"

// Implementation notes
// - Splitting follows the current Microsoft C runtime, word by word alike (the program word
//   included): inside quotes a doubled quote "" gives one literal quote and stays quoted, as the
//   runtime has done since 2008. No shell ever sees the text.
// - A start from a command line alone also finds an unquoted program path with blanks: a path
//   the operator browsed to is stored without quotes, and "/home/op/my scripts/alert.sh" must
//   still run. The first word is tried first, so a line that started a program before starts
//   the same one now.
// - Children start through posix_spawnp in a process group of their own (a terminal's Ctrl-C to
//   the console must not reach them), with every descriptor above 2 closed, the signal mask
//   emptied and every disposition reset: the console may block or ignore signals, and exec would
//   otherwise pass that on. glibc reports a failed exec as posix_spawn's result.
// - Nobody may install SIGCHLD = SIG_IGN or call waitpid(-1): other threads wait for their own
//   children. A child left running is reaped by a small detached thread waiting for that one
//   pid, so no zombie is left and no other wait loses its status.

#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

ExitStatus ToExitStatus(int rawStatus) {
    ExitStatus status;
    if (WIFSIGNALED(rawStatus)) {
        status.signalled = true;
        status.code = WTERMSIG(rawStatus);
    } else {
        // exit(-8) leaves 248; the design's codes are signed.
        status.code = static_cast<std::int8_t>(WEXITSTATUS(rawStatus));
    }
    return status;
}

void* ReapOne(void* argument) {
    const auto pid = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(argument));
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Waits for pid on a detached thread of its own; false when no thread could be made.
bool ReapInBackground(pid_t pid) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, ReapOne,
                                        reinterpret_cast<void*>(std::intptr_t{pid})) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsRunnableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Whether the start would find a program by this name: the file itself when the name holds a
// "/", else a file of that name in a folder of PATH (an empty entry is the working folder).
bool NamesProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return IsRunnableFile(name);
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        if (IsRunnableFile((folder.empty() ? "." : folder) + "/" + name)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        folders.remove_prefix(colon + 1);
    }
}

int OpenPidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t at = 0;
    const std::size_t size = commandLine.size();
    for (;;) {
        while (at < size && IsBlank(commandLine[at])) {
            ++at;
        }
        if (at >= size) {
            return words;
        }
        std::string word;
        bool quoted = false;
        while (at < size) {
            std::size_t backslashes = 0;
            while (at < size && commandLine[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < size && commandLine[at] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else if (quoted && at + 1 < size && commandLine[at + 1] == '"') {
                    word += '"';
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
                continue;
            }
            word.append(backslashes, '\\');
            if (at >= size || (!quoted && IsBlank(commandLine[at]))) {
                break;
            }
            word += commandLine[at++];
        }
        words.push_back(std::move(word));
    }
}

std::vector<std::string> ResolveCommandLine(std::string_view commandLine) {
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) {
        ++start;
    }
    const std::string_view line = commandLine.substr(start);
    std::size_t end = 0;
    while (end < line.size()) {
        while (end < line.size() && !IsBlank(line[end])) {
            if (line[end] == '"') {
                return SplitCommandLine(commandLine);
            }
            ++end;
        }
        std::string program(line.substr(0, end));
        if (NamesProgram(program)) {
            std::vector<std::string> words{std::move(program)};
            for (std::string& word : SplitCommandLine(line.substr(end))) {
                words.push_back(std::move(word));
            }
            return words;
        }
        while (end < line.size() && IsBlank(line[end])) {
            ++end;
        }
    }
    return SplitCommandLine(commandLine);
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_status && IsRunning()) {
        ReapInBackground(m_pid);
    }
}

bool ChildProcess::Start(std::string_view commandLine, std::string* error) {
    return Start(ResolveCommandLine(commandLine), error);
}

void ChildProcess::SetEnvironmentValue(const std::string& name, const std::string& value) {
    std::erase_if(m_environment,
                  [&](const std::string& entry) { return entry.starts_with(name + "="); });
    m_environment.push_back(name + "=" + value);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
    if (m_pid > 0 && !m_status && IsRunning()) {
        StoreSystemError(error, EBUSY);
        return false;
    }
    m_pid = -1;
    m_status.reset();
    if (argv.empty() || argv.front().empty()) {
        StoreSystemError(error, ENOENT);
        return false;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        if (std::none_of(m_environment.begin(), m_environment.end(), [&](const std::string& own) {
                return own.size() > name.size() && own.starts_with(name) && own[name.size()] == '=';
            })) {
            environment.push_back(*entry);
        }
    }
    for (std::string& own : m_environment) {
        environment.push_back(own.data());
    }
    environment.push_back(nullptr);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, arguments.front(), &actions, &attributes,
                                    arguments.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        StoreSystemError(error, result);
        return false;
    }
    m_pid = pid;
    return true;
}

bool ChildProcess::IsRunning() {
    if (m_pid <= 0 || m_status) {
        return false;
    }
    int rawStatus = 0;
    for (;;) {
        const pid_t result = waitpid(m_pid, &rawStatus, WNOHANG);
        if (result == 0) {
            return true;
        }
        if (result == m_pid) {
            m_status = ToExitStatus(rawStatus);
            return false;
        }
        if (errno != EINTR) {
            // Someone else took the status: all we know is that it ended.
            m_status = ExitStatus{true, 0};
            return false;
        }
    }
}

ExitStatus ChildProcess::Wait() {
    if (m_pid <= 0) {
        return ExitStatus{true, 0};
    }
    if (!m_status) {
        int rawStatus = 0;
        pid_t result;
        do {
            result = waitpid(m_pid, &rawStatus, 0);
        } while (result < 0 && errno == EINTR);
        m_status = result == m_pid ? ToExitStatus(rawStatus) : ExitStatus{true, 0};
    }
    return *m_status;
}

std::optional<ExitStatus> ChildProcess::WaitFor(std::uint32_t timeoutMs) {
    if (m_pid <= 0) {
        return ExitStatus{true, 0};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int pidFd = OpenPidDescriptor(m_pid);
    while (IsRunning()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        if (pidFd >= 0) {
            pollfd entry{pidFd, POLLIN, 0};
            poll(&entry, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        } else {
            const timespec pause{0, 2 * 1000 * 1000};  // 2 ms between looks
            nanosleep(&pause, nullptr);
        }
    }
    if (pidFd >= 0) {
        close(pidFd);
    }
    return m_status;
}

void ChildProcess::Kill() {
    if (m_pid <= 0 || m_status) {
        return;
    }
    // An unreaped child keeps its pid, so the group id cannot have been reused yet.
    if (kill(-m_pid, SIGKILL) != 0) {
        kill(m_pid, SIGKILL);
    }
}

bool StartDetached(std::string_view commandLine, std::string* error) {
    ChildProcess child;
    return child.Start(commandLine, error);
}

bool StartDetached(const std::vector<std::string>& argv, std::string* error) {
    ChildProcess child;
    return child.Start(argv, error);
}

}  // namespace platform
