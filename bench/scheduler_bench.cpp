// The scheduler in real time: N port tasks at an interval against a loopback listener, run for a
// bounded period. Prints runs per minute; the median, 99th percentile and worst lateness of each
// run's module start against the moment that run fell due, with ticks just after each whole
// second (runs after each task's first); the console's CPU time per run; and the bytes the
// console and its modules wrote to storage per run, beside the data file's size. Each task's last
// run is spread over the interval before the start, so the runs fall due evenly from the first
// second, as in a console that has run for a while. The listener stands for the monitored
// servers and runs in a process of its own, and the harness's own bookkeeping on the console's
// thread is timed apart, so neither counts as the console's CPU.
//   scheduler_bench [tasks=100] [seconds=150] [interval minutes=1]
#include "console/KVApp.h"
#include "console/KVView.h"
#include "console/Scheduler.h"
#include "console/core/TaskRecord.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Starts the listener in a child process that lives until *life is closed; its port, or 0.
std::uint16_t StartListenerProcess(int* life, pid_t* server) {
    int port[2];
    int alive[2];
    if (pipe2(port, O_CLOEXEC) != 0 || pipe2(alive, O_CLOEXEC) != 0) {
        return 0;
    }
    *server = fork();
    if (*server == 0) {
        close(port[0]);
        close(alive[1]);
        testing_support::LoopbackListener listener;
        std::uint16_t bound = listener.Start() ? listener.port() : 0;
        if (write(port[1], &bound, sizeof bound) != sizeof bound) {
            _exit(1);
        }
        char byte = 0;
        while (read(alive[0], &byte, 1) > 0) {
        }
        listener.Stop();
        _exit(0);
    }
    close(port[1]);
    close(alive[0]);
    *life = alive[1];
    std::uint16_t bound = 0;
    if (*server < 0 || read(port[0], &bound, sizeof bound) != sizeof bound) {
        bound = 0;
    }
    close(port[0]);
    return bound;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes this process and its reaped children (the modules) caused to be written to storage.
double StorageBytesWritten() {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return static_cast<double>(self.ru_oublock + children.ru_oublock) * 512.0;
}

std::int64_t Percentile(const std::vector<std::int64_t>& sorted, int percent) {
    return sorted.empty() ? 0 : sorted[sorted.size() * static_cast<std::size_t>(percent) / 100];
}

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t LocalToEpochMs(const DateTime& time) {
    std::tm parts{};
    parts.tm_year = time.Year() - 1900;
    parts.tm_mon = time.Month() - 1;
    parts.tm_mday = time.Day();
    parts.tm_hour = time.Hour();
    parts.tm_min = time.Minute();
    parts.tm_sec = time.Second();
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts)) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 100;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 150;
    const int interval = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    // Before any thread starts: the listener's process is forked.
    int listenerLife = -1;
    pid_t listenerProcess = -1;
    const std::uint16_t listenerPort = StartListenerProcess(&listenerLife, &listenerProcess);
    if (listenerPort == 0) {
        std::fprintf(stderr, "no listener\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TempProgramDir dir{"kvport"};
    const std::string list = dir.path() + "korvanet.kvl";
    platform::EditProfile(list, [&](platform::ProfileDocument& document) {
        document.Set("TaskName", "TaskCount", std::to_string(tasks));
        for (int i = 0; i < tasks; ++i) {
            document.Set("TaskName", "Name" + std::to_string(i), "task" + std::to_string(i));
        }
        return true;
    });
    const std::int64_t spreadSeconds = static_cast<std::int64_t>(interval) * 60;
    const std::time_t startSecond = std::time(nullptr);
    platform::EditProfile(dir.DataFile(), [&](platform::ProfileDocument& document) {
        for (int i = 0; i < tasks; ++i) {
            const std::time_t last = startSecond - spreadSeconds + 2 +
                                     (static_cast<std::int64_t>(i) * spreadSeconds) / tasks;
            std::tm parts{};
            localtime_r(&last, &parts);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
            const std::string name = "task" + std::to_string(i);
            document.Set(name, "EnableTask", "1");
            document.Set(name, "Category", "2");
            document.Set(name, "Server", "127.0.0.1");
            document.Set(name, "Port", std::to_string(listenerPort));
            document.Set(name, "Interval", std::to_string(interval));
            document.Set(name, "TroubleAction", "0");
            document.Set(name, "LastExecDT", stamp);
        }
        return true;
    });
    CConsoleState state;
    CCategoryRecord port;
    port.m_categoryId = 2;
    port.m_categoryName = "port";
    port.m_moduleName = "kvport";
    state.categories().Add(port);
    CKVView view(nullptr);
    CScheduler scheduler(&state, &view);
    scheduler.SetAutomaticTicks(false);
    scheduler.OnStartChecking();

    std::vector<std::int64_t> lateness;
    // The moment each started run fell due, for tasks that ran before (first runs fall due at
    // the start of checking).
    std::map<const CTaskRecord*, std::int64_t> startedDue;
    int runs = 0;
    double harnessCpu = 0;
    const double cpuBefore = CpuSeconds();
    const double bytesBefore = StorageBytesWritten();
    const std::int64_t begin = WallMs();
    // Ticks come kTickPhaseMs after each whole second, so every run of every bench meets the
    // same phase: a start's lateness is then the scheduler's own delay, not where within the
    // second the harness happened to begin (a console's timer adds up to one second to it).
    constexpr std::int64_t kTickPhaseMs = 5;
    std::int64_t nextTick = (begin / 1000 + 1) * 1000 + kTickPhaseMs;
    while (WallMs() - begin < static_cast<std::int64_t>(seconds) * 1000) {
        platform::SleepMs(
            static_cast<std::uint32_t>(std::max<std::int64_t>(nextTick - WallMs(), 0)));
        nextTick += 1000;
        const double harnessFrom = ThreadCpuSeconds();
        const DateTime now = DateTime::Now();
        // Kept cheap (no time conversion until a run starts): the harness shares the console's
        // thread and its CPU time.
        std::vector<std::pair<const CTaskRecord*, DateTime>> due;
        for (const auto& record : state.taskList().m_records) {
            if (record->RunState() == TaskRunState::Idle && record->m_lastExecDT.IsValid()) {
                due.emplace_back(record.get(), record->NextDueTime(now));
            }
            if (record->RunState() == TaskRunState::Finished) {
                ++runs;
                // Finished publishes the start tick: the module's start on the wall clock.
                const auto started = startedDue.find(record.get());
                if (started != startedDue.end()) {
                    const std::uint32_t sinceStart = platform::TickCount() - record->m_startTick;
                    lateness.push_back(WallMs() - sinceStart - started->second);
                    startedDue.erase(started);
                }
            }
        }
        harnessCpu += ThreadCpuSeconds() - harnessFrom;
        scheduler.OnTick();
        const double harnessAgain = ThreadCpuSeconds();
        for (const auto& [record, dueTime] : due) {
            if (record->RunState() != TaskRunState::Idle) {
                startedDue[record] = LocalToEpochMs(dueTime);
            }
        }
        harnessCpu += ThreadCpuSeconds() - harnessAgain;
        QCoreApplication::processEvents();
    }
    const double elapsedMin = static_cast<double>(WallMs() - begin) / 60000.0;
    const double processCpu = CpuSeconds() - cpuBefore;
    const double cpu = processCpu - harnessCpu;
    const double written = StorageBytesWritten() - bytesBefore;
    std::sort(lateness.begin(), lateness.end());
    const auto fileSize = static_cast<double>(std::filesystem::file_size(dir.DataFile()));
    std::printf("tasks %d at Interval %d, %d s: %d runs, %.1f runs/min\n", tasks, interval, seconds,
                runs, runs / elapsedMin);
    std::printf(
        "lateness of a start against its due moment (%zu later runs): median %lld ms, "
        "p99 %lld ms, worst %lld ms\n",
        lateness.size(), static_cast<long long>(Percentile(lateness, 50)),
        static_cast<long long>(Percentile(lateness, 99)),
        static_cast<long long>(lateness.empty() ? 0 : lateness.back()));
    std::printf(
        "console CPU %.3f ms/run (the process %.3f, the harness's bookkeeping in it %.3f); "
        "written to storage %.0f kB/run, data file %.0f kB (%.2f files/run)\n",
        runs > 0 ? cpu * 1000.0 / runs : 0.0, runs > 0 ? processCpu * 1000.0 / runs : 0.0,
        runs > 0 ? harnessCpu * 1000.0 / runs : 0.0, runs > 0 ? written / runs / 1024.0 : 0.0,
        fileSize / 1024.0, runs > 0 ? written / runs / fileSize : 0.0);
    // Stop without the question: let the remaining runs end.
    state.StartStopChecking(false);
    close(listenerLife);
    waitpid(listenerProcess, nullptr, 0);
    return 0;
}
