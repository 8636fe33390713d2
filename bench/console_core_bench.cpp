// The console's task list load at two sizes (time per task should stay flat as the count grows:
// the load is linear), cold (the files changed since the last read, so they are parsed again)
// and warm (parsed files come from the cache), and operation log writes.

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskList.h"
#include "console/core/operation_log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string TaskName(int task) { return "監視タスク " + std::to_string(task); }

void WriteText(const std::string& path, const std::string& text) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// A program directory of its own, with its settings store and named objects inside it.
class ProgramDir {
public:
    ProgramDir() {
        char pattern[] = "/tmp/kvbench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_path = std::string(pattern) + "/";
        }
        fs::create_directories(m_path + "config");
        fs::create_directories(m_path + "run");
        setenv("XDG_CONFIG_HOME", (m_path + "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_path + "run").c_str(), 1);
        OverrideAppDirectory(m_path);
    }
    ~ProgramDir() {
        OverrideAppDirectory("");
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void WriteTasks(const ProgramDir& dir, int tasks) {
    std::string list = "[TaskName]\nTaskCount=" + std::to_string(tasks) + "\n";
    std::string data;
    for (int task = 0; task < tasks; ++task) {
        list += "Name" + std::to_string(task) + "=" + TaskName(task) + "\n";
        data += "[" + TaskName(task) + "]\n";
        data += "EnableTask=" + std::to_string(task % 4 != 0 ? 1 : 0) + "\n";
        data += "Category=" + std::to_string(task % 6 + 1) + "\n";
        data += "Server=server" + std::to_string(task) + ".example.jp\n";
        data += "Port=" + std::to_string(80 + task % 5) + "\n";
        data += "Interval=5\nRetryCount=2\nTimeOut=30\nCheckResult=1\n";
        data += "LastExecDT=2024-06-07 12:" + std::to_string(10 + task % 50) + ":00\n";
        data += "TroubleAction=14\n";
        data += "OtherAccount=ops" + std::to_string(task % 10) + "@example.jp\n";
        data += "Description=本番 Web サーバー " + std::to_string(task) + " の監視\n";
        data += "TaskPassword=\n";
    }
    WriteText(dir.path() + "korvanet.kvl", list);
    WriteText(dir.path() + "korvanet.kvd", data);
}

void SetPerTask(benchmark::State& state, int tasks) {
    state.SetItemsProcessed(state.iterations() * tasks);
    state.counters["per_task"] =
        benchmark::Counter(static_cast<double>(state.iterations() * tasks),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every load parses both files afresh, as the first load after a change does.
void BM_TaskListLoadCold(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    ProgramDir dir;
    WriteTasks(dir, tasks);
    auto stamp = fs::file_time_type::clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        stamp += std::chrono::seconds(1);
        fs::last_write_time(dir.path() + "korvanet.kvl", stamp);
        fs::last_write_time(dir.path() + "korvanet.kvd", stamp);
        CTaskList list;
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.Load(false));
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    SetPerTask(state, tasks);
}
BENCHMARK(BM_TaskListLoadCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The files are unchanged since the last read: the parsed files come from the cache.
void BM_TaskListLoadWarm(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    ProgramDir dir;
    WriteTasks(dir, tasks);
    for (auto _ : state) {
        CTaskList list;
        benchmark::DoNotOptimize(list.Load(false));
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    SetPerTask(state, tasks);
}
BENCHMARK(BM_TaskListLoadWarm)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 10,000 lines appended to one day's file, each call opening, writing and closing it.
void BM_WriteLogLine(benchmark::State& state) {
    constexpr int kCalls = 10000;
    ProgramDir dir;
    fs::create_directories(dir.path() + "log");
    WriteRegDword("LogResult", kLogResultAll);
    CCategoryTable categories;
    categories.Add({2, "Port", "kvport", "1.0"});
    CTaskRecord record;
    record.m_taskName = "web-01";
    record.m_category = 2;
    record.m_server = "www.example.jp";
    record.m_port = 443;
    record.m_checkResult = 1;
    record.m_startTick = 1000;
    record.m_endTick = 1234;
    record.m_lastExecDT = DateTime::Now();
    record.m_resultText = "Connect OK [192.0.2.10]";
    for (auto _ : state) {
        for (int call = 0; call < kCalls; ++call) {
            benchmark::DoNotOptimize(WriteLogLine(record, categories));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCalls),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteLogLine)->Name("BM_WriteLogLine/calls:10000")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
