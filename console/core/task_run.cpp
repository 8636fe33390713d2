#include "console/core/task_run.h"

// Implementation notes
// - The machine-wide limit is a set of lock files, which the kernel frees when their holder
//   dies; a console killed mid-run leaves every unit free. Before polling those files a worker
//   waits, without spinning, for one of this process's own eight places, so a thousand tasks
//   due together cost no CPU while they queue.
// - A module's end is waited for on its process descriptor, so it is seen at once; the wake-ups
//   between only look at the bound and at the cancel hook.
// - Killing takes the module's whole process group, so nothing it started lives on.

#include "checks/ftp/ftp_limits.h"
#include "checks/http/http_limits.h"
#include "common/app_directory.h"
#include "common/host_lookup.h"
#include "common/object_names.h"
#include "common/task_keys.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskRecord.h"
#include "mail/LineSocket.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/tcp.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// A port check gives up connecting after about 21 s (the system's connect time-out), may then
// wait the task's time-out for an answer, and pauses 5 s before another attempt. The margin
// covers start-up and the result write.
constexpr std::int64_t kConnectBoundMs = 21'000;
constexpr std::int64_t kPauseMs = 5'000;
constexpr std::int64_t kMarginMs = 30'000;
constexpr std::int64_t kLongestRunMs = 3'600'000;
// A name lookup of any attempt: its wait for the machine-wide resolver lock, which may be queued
// behind other processes' lookups, then the lookup's own bound.
constexpr std::int64_t kLookupBoundMs = kResolverWaitMs + platform::kLookupTimeoutMs;
// A ping echo may wait for its name lookup, then its time-out for the reply, then pauses 500 ms.
constexpr int kPingCategory = 1;
constexpr std::int64_t kEchoPauseMs = 500;
// 99 echoes of 60 s with their lookups and pauses, the most the ping dialog lets one set up.
constexpr std::int64_t kLongestPingRunMs = 8'100'000;
// An HTTP attempt: its name lookup, the task's time-out up to the final response head, then the
// body's own time limit, then the pause.
constexpr int kHtmlCategory = 3;
// An FTP attempt: its name lookup, the module's own bound on the whole transfer, the reply to
// QUIT as the connection closes, then the pause. Ten such attempts outrun the hour, so its
// longest run is two hours.
constexpr int kFtpCategory = 4;
constexpr std::int64_t kLongestFtpRunMs = 7'200'000;
// A mail check attempt: its name lookup and the line socket's own, the connect, one conversation
// limit, then the pause. A POP3 login refused by APOP connects once more inside the same
// conversation.
constexpr int kSmtpCategory = 5;
constexpr int kPop3Category = 6;
// Wake-ups while waiting for a module: its end itself wakes the wait at once.
constexpr std::uint32_t kLookMs = 20;
constexpr std::uint32_t kUnitPollMs = 1;

// This process's places for module runs. Waiters sleep until a place is free and a release
// wakes one of them: the standard semaphore spins and yields before it sleeps and wakes every
// waiter, which a queue of many due tasks would pay for at each release.
class LocalPlaces {
public:
    void acquire() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_freed.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_free;
        }
        m_freed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_free = kMaxModuleRuns;
};

LocalPlaces g_localPlaces;

std::int64_t AttemptMs(const CTaskRecord& record) {
    const std::int64_t timeOutMs = std::max<std::int64_t>(record.m_timeOut, 0) * 1000;
    switch (record.m_category) {
        case kPingCategory:
            return kLookupBoundMs + timeOutMs + kEchoPauseMs;
        case kHtmlCategory:
            return kLookupBoundMs + timeOutMs + kHttpBodyTimeMs + kPauseMs;
        case kFtpCategory:
            return kLookupBoundMs + kFtpAttemptMs + kFtpReplyMs + kPauseMs;
        case kSmtpCategory:
            return 2 * kLookupBoundMs + kConnectBoundMs + kDefaultConversationMs + kPauseMs;
        case kPop3Category:
            return 2 * kLookupBoundMs + 2 * kConnectBoundMs + kDefaultConversationMs + kPauseMs;
        default:
            return kLookupBoundMs + kConnectBoundMs + timeOutMs + kPauseMs;
    }
}

std::int64_t LongestRunMs(const CTaskRecord& record) {
    if (record.m_category == kFtpCategory) {
        return kLongestFtpRunMs;
    }
    return record.m_category == kPingCategory ? kLongestPingRunMs : kLongestRunMs;
}

}  // namespace

std::uint32_t MaxRunDurationMs(const CTaskRecord& record) {
    const std::int64_t attempts = std::max<std::int64_t>(record.m_retryCount, 0) + 1;
    const std::int64_t attempt = AttemptMs(record);
    const std::int64_t longest = LongestRunMs(record);
    // Compared before multiplying: a huge retry count must not overflow.
    if (attempts > longest / attempt) {
        return static_cast<std::uint32_t>(longest);
    }
    return static_cast<std::uint32_t>(std::min(attempts * attempt + kMarginMs, longest));
}

std::uint32_t StopGraceMs(const CTaskRecord& record) {
    return static_cast<std::uint32_t>(std::min(AttemptMs(record), LongestRunMs(record)));
}

bool RunAndWait(const std::vector<std::string>& argv, std::uint32_t boundMs,
                const std::function<bool()>& killNow, std::string* resultText, ModuleRunEnd* end) {
    ModuleRunEnd how = ModuleRunEnd::Done;
    std::string text;
    platform::ChildProcess child;
    if (!child.Start(argv, &text)) {
        how = ModuleRunEnd::StartFailed;
    } else {
        const std::uint32_t started = platform::TickCount();
        std::optional<platform::ExitStatus> status;
        while (!(status = child.WaitFor(kLookMs))) {
            if (boundMs != 0 && platform::TickCount() - started >= boundMs) {
                how = ModuleRunEnd::OverBound;
            } else if (killNow && killNow()) {
                how = ModuleRunEnd::Cancelled;
            } else {
                continue;
            }
            child.Kill();
            status = child.Wait();
            break;
        }
        if (how == ModuleRunEnd::Done && (status->signalled || status->code != 0)) {
            how = ModuleRunEnd::Abnormal;
        }
        if (how != ModuleRunEnd::Done) {
            text = std::string(kAbnormalEndText);
        }
    }
    if (end != nullptr) {
        *end = how;
    }
    if (resultText != nullptr && how != ModuleRunEnd::Done) {
        *resultText = text;
    }
    return how == ModuleRunEnd::Done;
}

std::vector<std::string> ModuleRunArguments(const std::string& moduleName,
                                            const std::string& taskName) {
    return {GetAppDirectory() + moduleName, "/TaskName(" + taskName + ")"};
}

bool LaunchCheckModule(const CCategoryTable& categories, int categoryIndex,
                       const std::string& taskName, std::uint32_t boundMs,
                       const std::function<bool()>& killNow, std::string* resultText,
                       ModuleRunEnd* end) {
    return RunAndWait(ModuleRunArguments(categories.At(categoryIndex).m_moduleName, taskName),
                      boundMs, killNow, resultText, end);
}

void TaskThreadProc(CTaskRecord& record, const TaskRunContext& context) {
    g_localPlaces.acquire();
    // Without the object the run goes on unlimited by other processes.
    platform::NamedSlots units;
    if (units.Open(kExecuteTaskSemaphore, kMaxModuleRuns)) {
        while (!units.TryAcquireAny()) {
            platform::SleepMs(kUnitPollMs);
        }
    }

    record.StartTick();
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    const int index =
        context.categories != nullptr ? record.CategoryIndex(*context.categories) : -1;
    if (index < 0) {
        record.m_resultText = std::string(kUnknownCategoryText);
        record.m_checkResult = kResultFailure;
    } else {
        std::string text;
        const std::uint32_t bound =
            context.boundMs != 0 ? context.boundMs : MaxRunDurationMs(record);
        if (!LaunchCheckModule(*context.categories, index, record.m_taskName, bound,
                               context.killNow, &text, &end)) {
            // A run the stop had to end was cancelled by the operator, not failed by the
            // system: it carries the module's own cancel text and raises no alert.
            if (end == ModuleRunEnd::Cancelled) {
                record.m_resultText = std::string(kUserCancelText);
                record.m_checkResult = kResultNone;
            } else {
                record.m_resultText = std::string(kSystemProblemText) + text;
                record.m_checkResult = kResultFailure;
            }
        }
    }
    record.EndTick();
    record.m_lastExecDT = context.now ? context.now() : DateTime::Now();
    if (end == ModuleRunEnd::Done) {
        record.ReadResult();
    }
    if (context.categories != nullptr && context.alarms != nullptr) {
        if (context.hooks != nullptr) {
            DecideAlerts(record, *context.categories, *context.alarms, *context.hooks);
        } else {
            DecideAlerts(record, *context.categories, *context.alarms);
        }
    }
    record.SetRunState(TaskRunState::Finished);

    units.Release();
    units.Close();
    g_localPlaces.release();
}
