#pragma once

// Whole-process time and peak memory of one run of a program, and their summary, for the
// harnesses that compare one of our programs with a peer tool.

#include "tests/support/command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace bench {

struct Run {
    double ms = -1;  // negative when it failed
    long maxRssKb = 0;
};

// Starts argv (its standard output on stdoutFd unless -1), waits for it; a run that does not
// exit with 0 counts as failed.
inline Run TimeOne(const std::vector<std::string>& argv, int stdoutFd = -1) {
    using Clock = std::chrono::steady_clock;
    Run run;
    const auto start = Clock::now();
    const pid_t pid = testing_support::StartCommand(argv, stdoutFd);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ms = ms;
        run.maxRssKb = usage.ru_maxrss;
    }
    return run;
}

inline std::vector<double> SortedTimes(const std::vector<Run>& runs) {
    std::vector<double> ms;
    for (const Run& run : runs) {
        if (run.ms >= 0) {
            ms.push_back(run.ms);
        }
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

inline double Median(const std::vector<Run>& runs) {
    const std::vector<double> ms = SortedTimes(runs);
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

inline void Print(const char* name, const std::vector<Run>& runs) {
    const std::vector<double> ms = SortedTimes(runs);
    long rss = 0;
    for (const Run& run : runs) {
        rss = std::max(rss, run.maxRssKb);
    }
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    const double p90 = ms.empty() ? 0 : ms[ms.size() * 9 / 10];
    std::printf("%-10s runs %4zu  median %8.3f ms  p90 %8.3f ms  peak RSS %6ld kB  failures %zu\n",
                name, runs.size(), median, p90, rss, runs.size() - ms.size());
}

}  // namespace bench
