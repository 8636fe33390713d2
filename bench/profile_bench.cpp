// Reading every key of every task of a task file, one ReadProfileString call per key as the
// console's loader does. Time per task should stay flat as the task count grows.

#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The thirteen keys that BuildTaskFile writes in each section, in the same order; the read
// benchmark asks for each of them in every section.
const char* const kTaskKeys[] = {"EnableTask", "Category",      "Server",        "Port",
                                 "Interval",   "RetryCount",    "TimeOut",       "CheckResult",
                                 "LastExecDT", "TroubleAction", "CurrentAction", "OtherAccount",
                                 "Description"};

// Both the file builder and the readers use this, so every read finds its section; the name mixes
// non-ASCII text, spaces, brackets and an '=' (task 9 ends in " [web=2]"), so parsing and lookup
// must handle such names.
std::string TaskName(int task) {
    return "監視タスク " + std::to_string(task) + " [web=" + std::to_string(task % 7) + "]";
}

// The whole file is built in memory with one section per task and every key of kTaskKeys; values
// vary with the task number, so task 7 gets Category 2 (7 % 6 + 1) and Port 82 (80 + 7 % 5).
std::string BuildTaskFile(int tasks) {
    std::string text;
    for (int task = 0; task < tasks; ++task) {
        text += "[" + TaskName(task) + "]\n";
        text += "EnableTask=1\n";
        text += "Category=" + std::to_string(task % 6 + 1) + "\n";
        text += "Server=server" + std::to_string(task) + ".example.jp\n";
        text += "Port=" + std::to_string(80 + task % 5) + "\n";
        text += "Interval=300\n";
        text += "RetryCount=3\n";
        text += "TimeOut=30\n";
        // Every third task (0, 3, 6, ...) gets -1; the rest get 0.
        text += "CheckResult=" + std::to_string(task % 3 == 0 ? -1 : 0) + "\n";
        // The minute is 10 + task % 50, which runs from 10 to 59 and so always has two digits.
        text += "LastExecDT=2024/06/07 12:" + std::to_string(10 + task % 50) + ":00\n";
        text += "TroubleAction=3\n";
        text += "CurrentAction=1\n";
        text += "OtherAccount=ops" + std::to_string(task % 10) + "@example.jp\n";
        text += "Description=\"本番 Web サーバー " + std::to_string(task) + " の監視\"\n";
    }
    return text;
}

// Owns a fresh temporary folder that holds the task file for the object's lifetime; the destructor
// removes the folder with everything in it and ignores any error.
class TaskFile {
public:
    explicit TaskFile(int tasks) {
        std::error_code error;
        std::random_device seed;
        // When create_directory returns false without an error, the folder already existed and a
        // new random name is tried; any error ends the loop and the name is used as it stands.
        do {
            m_folder = (std::filesystem::temp_directory_path(error) /
                        ("kvbench-" + std::to_string(seed())))
                           .string();
        } while (!std::filesystem::create_directory(m_folder, error) && !error);
        m_path = m_folder + "/korvanet.kvd";
        // Binary mode writes the text's "\n" line ends unchanged.
        if (FILE* file = std::fopen(m_path.c_str(), "wb")) {
            const std::string text = BuildTaskFile(tasks);
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    ~TaskFile() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

// The section names are built before timing starts, so string building stays out of the measured
// loop.
void ReadEveryKeyOfEveryTask(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    const TaskFile file(tasks);
    std::vector<std::string> names;
    for (int task = 0; task < tasks; ++task) {
        names.push_back(TaskName(task));
    }
    // The first pass parses; the loop measures reads served by the parse cache.
    platform::LoadProfile(file.path());
    // Each iteration makes one read per key per task: 13,000 ReadProfileString calls for 1000
    // tasks.
    for (auto _ : state) {
        for (const std::string& name : names) {
            for (const char* key : kTaskKeys) {
                benchmark::DoNotOptimize(
                    platform::ReadProfileString(file.path(), name, key, "", 512));
            }
        }
    }
    // kIsIterationInvariantRate multiplied by the task count, then inverted, reports seconds per
    // task: total time divided by iterations times tasks.
    state.counters["per_task"] = benchmark::Counter(
        static_cast<double>(tasks),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times parsing the in-memory text alone, with no file access.
void ParseTaskFile(benchmark::State& state) {
    const std::string text = BuildTaskFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::ProfileDocument::Parse(text));
    }
    state.counters["per_task"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each iteration rewrites CheckResult of one task, taking the tasks in turn, so it measures a
// single write into a file of that many sections.
void WriteOneResult(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    const TaskFile file(tasks);
    int round = 0;
    for (auto _ : state) {
        platform::WriteProfileString(file.path(), TaskName(round % tasks), "CheckResult",
                                     std::to_string(round));
        ++round;
    }
}

}  // namespace

// Running at 1000 and 10000 tasks lets the per-task time be compared across a tenfold count.
BENCHMARK(ReadEveryKeyOfEveryTask)
    ->ArgName("tasks")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ParseTaskFile)->ArgName("tasks")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOneResult)->ArgName("tasks")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
