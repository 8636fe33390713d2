/*
 * Launches programs for tests. StartCommand forks and execs a path without waiting, optionally
 * redirecting standard output. RunCommand searches PATH, gathers standard output and error through
 * one pipe until end of file, then waits for the exit status.
 */
#include "tests/support/command.h"

#include <array>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int StartCommand(const std::vector<std::string>& argv, int stdoutFd) {
    if (argv.empty()) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) {
            dup2(stdoutFd, 1);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when exec fails. _exit skips atexit handlers and the stdio buffers the
        // child inherited.
        _exit(127);
    }
    return pid;
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeEnds[2];
    // O_CLOEXEC closes the original pipe ends at exec. The dup2 copies on 1 and 2 do not carry the
    // flag, so the child keeps them.
    if (argv.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its write end, or read never sees end of file while that copy stays
    // open.
    close(pipeEnds[1]);
    std::array<char, 4096> buffer;
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0) {
        result.output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        // WEXITSTATUS gives 0–255. The signed char cast maps 128–255 to negatives, so 255 becomes
        // -1.
        result.code = static_cast<signed char>(WEXITSTATUS(status));
    }
    return result;
}

}  // namespace testing_support
