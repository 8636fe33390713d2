// The scheduler in real time: N port tasks with Interval 1 against a loopback listener, run for a
// bounded period. Prints runs per minute, the median and worst lateness of a start against its
// due time (runs after each task's first), and the console's CPU time per run.
//   scheduler_bench [tasks=100] [seconds=150]
#include "console/KVApp.h"
#include "console/KVView.h"
#include "console/Scheduler.h"
#include "console/core/TaskRecord.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TempProgramDir dir{"kvport"};
    testing_support::LoopbackListener listener;
    if (!listener.Start()) {
        std::fprintf(stderr, "no listener\n");
        return 1;
    }
    const std::string list = dir.path() + "korvanet.kvl";
    platform::EditProfile(list, [&](platform::ProfileDocument& document) {
        document.Set("TaskName", "TaskCount", std::to_string(tasks));
        for (int i = 0; i < tasks; ++i) {
            document.Set("TaskName", "Name" + std::to_string(i), "task" + std::to_string(i));
        }
        return true;
    });
    platform::EditProfile(dir.DataFile(), [&](platform::ProfileDocument& document) {
        for (int i = 0; i < tasks; ++i) {
            const std::string name = "task" + std::to_string(i);
            document.Set(name, "EnableTask", "1");
            document.Set(name, "Category", "2");
            document.Set(name, "Server", "127.0.0.1");
            document.Set(name, "Port", std::to_string(listener.port()));
            document.Set(name, "Interval", "1");
            document.Set(name, "TroubleAction", "0");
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
    std::map<const CTaskRecord*, int> starts;
    int runs = 0;
    const double cpuBefore = CpuSeconds();
    const std::int64_t begin = WallMs();
    std::int64_t nextTick = begin;
    while (WallMs() - begin < static_cast<std::int64_t>(seconds) * 1000) {
        platform::SleepMs(static_cast<std::uint32_t>(std::max<std::int64_t>(nextTick - WallMs(), 0)));
        nextTick += 1000;
        const DateTime now = DateTime::Now();
        std::map<const CTaskRecord*, std::int64_t> due;
        for (const auto& record : state.taskList().m_records) {
            if (record->RunState() == TaskRunState::Idle && record->m_lastExecDT.IsValid()) {
                due[record.get()] = LocalToEpochMs(record->NextDueTime(now));
            }
            if (record->RunState() == TaskRunState::Finished) {
                ++runs;
            }
        }
        const std::int64_t tickAt = WallMs();
        scheduler.OnTick();
        for (const auto& [record, dueMs] : due) {
            if (record->RunState() != TaskRunState::Idle) {
                lateness.push_back(tickAt - dueMs);
            }
        }
        QCoreApplication::processEvents();
    }
    const double elapsedMin = static_cast<double>(WallMs() - begin) / 60000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    std::sort(lateness.begin(), lateness.end());
    const auto median = lateness.empty() ? 0 : lateness[lateness.size() / 2];
    const auto worst = lateness.empty() ? 0 : lateness.back();
    std::printf("tasks %d, %d s: %d runs, %.1f runs/min; lateness (%zu later runs) median %lld ms, "
                "worst %lld ms; console CPU %.2f ms/run\n",
                tasks, seconds, runs, runs / elapsedMin, lateness.size(),
                static_cast<long long>(median), static_cast<long long>(worst),
                runs > 0 ? cpu * 1000.0 / runs : 0.0);
    // Stop without the question: let the remaining runs end.
    state.StartStopChecking(false);
    return 0;
}
