// Whole-process time, CPU time and peak memory of one kvport run against an open loopback port,
// with task data files of several sizes (the run's task sits in the middle of the file), beside
// Debian's check_tcp on the same port in the same run. Prints figures; asserts nothing.
// Peak memory comes from runs started by a fresh small process: a process started straight from
// this one would carry this process's own peak (the kernel keeps it across exec).
//
//   module_run_bench [runs=200] [task counts=10 1000 10000]

#include "platform/profile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One timed run; Summarise counts a negative wallMs as a failure and leaves it out of the medians.
struct Sample {
    double wallMs = -1;  // negative: the run failed
    double cpuMs = 0;
};

double Milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

// One whole run: wall time from the spawn to the reaping, the child's own CPU and peak memory.
Sample TimeOne(const std::vector<std::string>& argv) {
    // posix_spawn wants a null-terminated char* array; the pointers stay valid because argv
    // outlives the spawn, and the child does not write through them.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    Sample sample;
    // The clock starts before the spawn, so the wall time includes process creation as well as the
    // run.
    const auto start = Clock::now();
    pid_t pid = 0;
    // arguments[0] is used as a path with no PATH search, so callers pass full paths.
    if (posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
        return sample;
    }
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and fills in its own resource usage, not this process's.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return sample;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A run that exits with a non-zero status is timed but still reported as failed, leaving
    // wallMs at -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return sample;
    }
    sample.wallMs = ms;
    // CPU time is user plus system time of the child.
    sample.cpuMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
    return sample;
}

// The peak resident memory in MB of a run of argv, started by a fresh copy of this program that
// forks it; -1 when that fails.
double PeakMb(const std::vector<std::string>& argv) {
    // /proc/self/exe starts a fresh copy of this binary; main sees "--peak" and hands the rest of
    // the command line to ReportPeak.
    std::vector<std::string> spawner{"/proc/self/exe", "--peak"};
    spawner.insert(spawner.end(), argv.begin(), argv.end());
    std::vector<char*> arguments;
    for (const std::string& argument : spawner) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, so the peak that ReportPeak prints reaches
    // this process.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read() return 0 instead of blocking if the child exits
    // without writing.
    close(ends[1]);
    char text[64] = {};
    // A single read of at most 63 bytes; the zero-filled buffer keeps the text terminated for
    // atof.
    const ssize_t got = started ? read(ends[0], text, sizeof text - 1) : -1;
    close(ends[0]);
    int status = 0;
    if (started) {
        waitpid(pid, &status, 0);
    }
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    // The child reports kB, so dividing by 1024 gives MB, e.g. 3072 becomes 3.0.
    return std::atof(text) / 1024.0;
}

// The fresh process of PeakMb: forks argv, prints its peak in kB.
int ReportPeak(char** argv) {
    // This process is small, so the forked child's peak starts from it rather than from the
    // harness that already holds its samples.
    const pid_t pid = fork();
    if (pid == 0) {
        // The measured program's output goes to /dev/null so only the peak number travels down the
        // pipe.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv);
        // If execv fails, exit code 127 makes PeakMb see a non-zero status and return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return 1;
    }
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// Takes the vector by value so the caller's order is kept; for an even count it returns the upper
// middle element, e.g. index 2 of 4 values, and 0 when there are none.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double wall = 0;
    double wallP90 = 0;
    double cpu = 0;
    double peakMb = 0;
    int failures = 0;
};

Figures Summarise(const std::vector<Sample>& samples) {
    Figures figures;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Sample& sample : samples) {
        if (sample.wallMs < 0) {
            ++figures.failures;
            continue;
        }
        wall.push_back(sample.wallMs);
        cpu.push_back(sample.cpuMs);
    }
    figures.wall = Median(wall);
    std::sort(wall.begin(), wall.end());
    // For 200 successful runs the index is 180, the 181st smallest time; with no successes the
    // figure stays 0.
    figures.wallP90 = wall.empty() ? 0 : wall[wall.size() * 9 / 10];
    figures.cpu = Median(cpu);
    return figures;
}

void Print(const std::string& name, const Figures& figures, int runs) {
    std::printf(
        "%-16s runs %4d  median %8.3f ms  p90 %8.3f ms  cpu %8.3f ms  peak %6.1f MB"
        "  failures %d\n",
        name.c_str(), runs, figures.wall, figures.wallP90, figures.cpu, figures.peakMb,
        figures.failures);
}

// tasks port tasks; the benched one ("bench") sits in the middle.
void WriteTasks(const std::string& path, int tasks, const std::string& port) {
    // Writes tasks sections, with bench placed just before task number tasks / 2; for tasks = 10
    // the loop writes task0 to task8 and puts bench between task4 and task5, giving ten sections.
    std::string text;
    auto add = [&](const std::string& name) {
        text += "[" + name + "]\nEnableTask=1\nCategory=2\nServer=127.0.0.1\nPort=" + port +
                "\nInterval=3\nRetryCount=0\nTimeOut=30\nCheckResult=1\n"
                "LastExecDT=2024-06-07 12:00:00\nTroubleAction=14\n"
                "ReusltDescription=Connect OK [127.0.0.1]\nDescription=port check " +
                name + "\n";
    };
    for (int task = 0; task < tasks - 1; ++task) {
        if (task == tasks / 2) {
            add("bench");
        }
        add("task" + std::to_string(task));
    }
    // With one task the loop body never runs, so bench is added here alone.
    if (tasks <= 1) {
        add("bench");
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The "--peak" form is how PeakMb re-enters this binary; it needs at least one program
    // argument after the flag.
    if (argc > 2 && std::string(argv[1]) == "--peak") {
        return ReportPeak(argv + 2);
    }
    // The run count and every task count are clamped to at least 1, so an unparsable argument
    // (atoi gives 0) still runs once.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {10, 1000, 10000};
    }

    char pattern[] = "/tmp/kvbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    // The data file is written next to this copy of kvport, and the whole directory is removed at
    // the end.
    fs::copy_file(std::string(KV_PROGRAM_DIR) + "/kvport", dir + "kvport");
    fs::create_directories(dir + "config");
    fs::create_directories(dir + "run");
    // Both XDG directories point into the temporary directory, so the runs use their own
    // configuration and runtime locations.
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The bind uses port 0, so the kernel picks a free port, which getsockname then reads back.
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listener");
        return 1;
    }
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::atomic<bool> stop{false};
    // Each connection is accepted and closed at once, which is enough for a connect check to
    // succeed; the 50 ms poll timeout makes the thread see stop within about 50 ms.
    std::thread acceptor([&] {
        while (!stop) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) > 0) {
                const int connection = accept(listener, nullptr, nullptr);
                if (connection >= 0) {
                    close(connection);
                }
            }
        }
    });

    const std::string data = dir + "korvanet.kvd";
    const std::vector<std::string> kvport{dir + "kvport", "/TaskName(bench)"};
    const std::string checkTcpPath = "/usr/lib/nagios/plugins/check_tcp";
    const std::vector<std::string> checkTcp{checkTcpPath, "-H", "127.0.0.1", "-p", port};
    const bool haveCheckTcp = fs::exists(checkTcpPath);

    // check_tcp prints a status line per run; keep the figures readable.
    const int console = dup(1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::printf("one check against 127.0.0.1:%s (peak: the largest of 5 more runs)\n",
                port.c_str());
    double smallWall = 0;
    double smallCpu = 0;
    for (int tasks : sizes) {
        WriteTasks(data, tasks, port);
        const auto fileSize = static_cast<double>(fs::file_size(data));
        // Alternate the two, so changes in machine load hit both alike.
        std::vector<Sample> ours;
        std::vector<Sample> theirs;
        for (int i = -5; i < runs; ++i) {  // the first five warm the caches
            const Sample kvportSample = TimeOne(kvport);
            // When check_tcp is absent this sample keeps wallMs = -1, but its figures are never
            // printed.
            Sample checkTcpSample;
            if (haveCheckTcp) {
                std::fflush(stdout);
                dup2(null, 1);
                checkTcpSample = TimeOne(checkTcp);
                dup2(console, 1);
            }
            if (i >= 0) {
                ours.push_back(kvportSample);
                theirs.push_back(checkTcpSample);
            }
        }
        // Peaks of a few more runs of each.
        constexpr int kPeakRuns = 5;
        double kvportPeak = 0;
        double checkTcpPeak = 0;
        // A failed PeakMb returns -1, which max against 0 ignores, so a size with only failed peak
        // runs shows 0.
        for (int i = 0; i < kPeakRuns; ++i) {
            kvportPeak = std::max(kvportPeak, PeakMb(kvport));
            checkTcpPeak = haveCheckTcp ? std::max(checkTcpPeak, PeakMb(checkTcp)) : 0;
        }
        Figures kvportFigures = Summarise(ours);
        kvportFigures.peakMb = kvportPeak;
        std::printf("-- %d tasks, data file %.2f MB\n", tasks, fileSize / 1048576.0);
        Print("kvport", kvportFigures, runs);
        if (haveCheckTcp) {
            Figures checkTcpFigures = Summarise(theirs);
            checkTcpFigures.peakMb = checkTcpPeak;
            Print("check_tcp", checkTcpFigures, runs);
            std::printf("kvport / check_tcp median: %.2f\n",
                        kvportFigures.wall / checkTcpFigures.wall);
        } else {
            std::printf("check_tcp not installed (apt-get install monitoring-plugins-basic)\n");
        }
        // The first size whose median is non-zero becomes the baseline, and every later size is
        // reported as multiples of it.
        if (smallWall == 0) {
            smallWall = kvportFigures.wall;
            smallCpu = kvportFigures.cpu;
        } else {
            std::printf("against %d tasks: time x%.2f, cpu x%.2f; peak - file size %.1f MB\n",
                        sizes.front(), kvportFigures.wall / smallWall, kvportFigures.cpu / smallCpu,
                        kvportFigures.peakMb - fileSize / 1048576.0);
        }
        // Reads the bench section's ReusltDescription from the data file after all runs of this
        // size.
        std::printf("result: %s\n",
                    platform::ReadProfileString(data, "bench", "ReusltDescription", "").c_str());
    }

    // Stops the acceptor and joins it before the listener is closed and the directory is removed.
    stop = true;
    acceptor.join();
    close(listener);
    fs::remove_all(dir);
    return 0;
}
