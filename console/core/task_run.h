#pragma once

// One run of a task on its worker thread: a unit of the machine-wide run limit, the check
// module started and waited for within a bound, the result read back and the alert decision.

#include "console/core/alert_decision.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCategoryTable;
class CTaskRecord;

// At most this many module runs go on at once on the machine.
inline constexpr int kMaxModuleRuns = 8;

// The texts a run that went wrong leaves as its result.
inline constexpr std::string_view kSystemProblemText = "システムに問題が有るようです。";
inline constexpr std::string_view kAbnormalEndText = "実行ファイルが異常終了しました。";
// What a module stopped by the operator reports; also given to a run the stop had to end.
inline constexpr std::string_view kUserCancelText =
    "ユーザーキャンセルで終了しました。結果はありません。";
inline constexpr std::string_view kUnknownCategoryText =
    "未登録のカテゴリは実行出来ません。対応するモジュールを再インストールするか、"
    "このタスクを削除して下さい。";

// How a module run ended.
enum class ModuleRunEnd {
    Done,         // exit code 0
    Abnormal,     // another exit code, or a signal
    StartFailed,  // nothing was started
    OverBound,    // outlived its bound and was killed
    Cancelled,    // killed on request (a stop that waited long enough)
};

// The longest a module run of the task may legitimately take, in milliseconds: every attempt
// (for a ping task every echo) at its longest plus a margin, capped at one hour (two for ping).
std::uint32_t MaxRunDurationMs(const CTaskRecord& record);
// How long a stop lets the task's module finish by itself: one attempt at its longest.
std::uint32_t StopGraceMs(const CTaskRecord& record);

// Starts argv (no shell, own process group) and polls its end every millisecond. The process
// group is killed when it outlives boundMs (0: no bound) or when killNow returns true. Returns
// true for exit code 0; otherwise false with the result text (the system's text for a failed
// start, kAbnormalEndText for any other end). end receives the kind of end when not null.
bool RunAndWait(const std::vector<std::string>& argv, std::uint32_t boundMs,
                const std::function<bool()>& killNow, std::string* resultText,
                ModuleRunEnd* end = nullptr);

// The module's command line for a run of the task: the program directory's module and the
// task switch.
std::vector<std::string> ModuleRunArguments(const std::string& moduleName,
                                            const std::string& taskName);
// Runs the module of the installed category at categoryIndex on the task, as RunAndWait.
bool LaunchCheckModule(const CCategoryTable& categories, int categoryIndex,
                       const std::string& taskName, std::uint32_t boundMs,
                       const std::function<bool()>& killNow, std::string* resultText,
                       ModuleRunEnd* end = nullptr);

// What a run needs besides its record; every member must outlive the run.
struct TaskRunContext {
    const CCategoryTable* categories = nullptr;
    AlarmRegistry* alarms = nullptr;
    // nullptr: the real mail sender, process start and clock.
    const AlertHooks* hooks = nullptr;
    // The local time that becomes LastExecDT; empty: the system clock.
    std::function<DateTime()> now;
    // The run bound; 0: MaxRunDurationMs of the record.
    std::uint32_t boundMs = 0;
    // Polled while the module runs: true kills it as cancelled.
    std::function<bool()> killNow;
};

// The worker thread's body: waits for a unit of the run limit, runs the task's module, reads the
// result back, applies the alert decision, sets the run state Finished, then gives the unit
// back. The record must be Running on entry and is touched no more once Finished.
void TaskThreadProc(CTaskRecord& record, const TaskRunContext& context);
