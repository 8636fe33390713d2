#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CommandResult {
    int code = -1000;    // exit code; -1000 when it could not start or died by a signal
    std::string output;  // standard output and standard error
};

// Starts argv[0] (a path) with the arguments as a direct child, its standard output on
// stdoutFd when that is not -1; the child's pid, or -1. The caller waits for it.
int StartCommand(const std::vector<std::string>& argv, int stdoutFd = -1);

// Runs a command to its end, no shell involved in splitting argv, capturing what it prints.
CommandResult RunCommand(const std::vector<std::string>& argv);

}  // namespace testing_support
