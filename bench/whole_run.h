/*
 * RunOne forks and execs one program with its output sent to /dev/null, times it from just before
 * the fork until it is reaped, and takes its peak memory from wait4. Summarise turns one
 * contender's samples into a median, a 90th percentile and a median peak memory, and counts failed
 * runs separately. Compare runs every contender in turn, first for warm-up rounds and then for
 * measured rounds, and prints one line per contender. Lines after the first also show the first
 * contender's time and memory as a ratio to that one. Because execv does no PATH search, argv[0]
 * must be a path.
 */
#pragma once

// Whole-process runs of a program and its peers, interleaved, with their time and peak memory:
// what the module benchmarks print. Asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Sample {
    double ms = -1;     // negative when the run failed
    long maxRssKb = 0;  // peak resident memory of the process
};

// One whole run with its output dropped: start, wait, peak memory.
inline Sample RunOne(const std::vector<std::string>& argv) {
    Sample sample;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        // If execv fails, the child exits with 127, which the parent sees as a failed run.
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // A failed fork or wait returns the sample with ms still at -1 and no memory figure.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return sample;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // On Linux, ru_maxrss is given in kilobytes.
    sample.maxRssKb = usage.ru_maxrss;
    // A nonzero exit or a death by signal leaves ms at -1 but keeps the peak memory.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        sample.ms = ms;
    }
    return sample;
}

struct Figures {
    double medianMs = 0;
    double p90Ms = 0;
    double medianRssKb = 0;
    int failures = 0;
};

inline Figures Summarise(const std::vector<Sample>& samples) {
    Figures figures;
    std::vector<double> ms;
    std::vector<double> rss;
    for (const Sample& sample : samples) {
        if (sample.ms < 0) {
            ++figures.failures;
            continue;
        }
        ms.push_back(sample.ms);
        rss.push_back(static_cast<double>(sample.maxRssKb));
    }
    if (ms.empty()) {
        return figures;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(rss.begin(), rss.end());
    // Indexes pick the upper middle: 4 samples give index 2, and the p90 of 10 samples is index 9,
    // the largest.
    figures.medianMs = ms[ms.size() / 2];
    figures.p90Ms = ms[ms.size() * 9 / 10];
    figures.medianRssKb = rss[rss.size() / 2];
    return figures;
}

struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

// Interleaved runs, so changes in machine load hit every contender alike.
inline void Compare(const char* title, std::vector<Contender>& contenders, int runs) {
    // Rounds -5 to -1 run every contender but discard the samples.
    for (int i = -5; i < runs; ++i) {  // the first five warm the caches
        for (Contender& contender : contenders) {
            const Sample sample = RunOne(contender.argv);
            if (i >= 0) {
                contender.samples.push_back(sample);
            }
        }
    }
    std::printf("%s\n", title);
    // The first contender is the one the ratios are taken for, so a ratio above 1 means it is
    // slower or larger than that peer.
    const Figures ours = Summarise(contenders.front().samples);
    for (const Contender& contender : contenders) {
        const Figures figures = Summarise(contender.samples);
        std::printf("%-12s runs %4d  median %7.3f ms  p90 %7.3f ms  peak RSS %7.0f KB  failures %d",
                    contender.name, runs, figures.medianMs, figures.p90Ms, figures.medianRssKb,
                    figures.failures);
        // The ratios are skipped when the peer had no successful run, which avoids dividing by a
        // zero median time.
        if (&contender != &contenders.front() && figures.medianMs > 0) {
            std::printf("  %s/%s time %.2f  memory %.2f", contenders.front().name, contender.name,
                        ours.medianMs / figures.medianMs, ours.medianRssKb / figures.medianRssKb);
        }
        std::printf("\n");
    }
}

}  // namespace bench
