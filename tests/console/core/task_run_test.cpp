// The bound of a module run and the wait for a module: exit codes, failed starts, the bound and
// the cancel hook, each ending the module's whole process group.
#include "console/core/task_run.h"

#include "console/core/TaskRecord.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One row of a bound table: the retry count and time-out (seconds) put into the record, and the
// bound MaxRunDurationMs must give in milliseconds.
struct BoundCase {
    const char* name;
    int retryCount;
    int timeOut;
    std::uint32_t expectedMs;
};

// For category 2 each attempt costs 20,000 + 21,000 + timeOut × 1,000 + 5,000 ms, there are
// retryCount + 1 attempts, and 30,000 ms is added once; e.g. retry 2, time-out 10 gives 3 × 56,000
// + 30,000 = 198,000. Negative inputs count as zero, and results past 3,600,000 ms are held at
// that cap.
TEST(MaxRunDuration, CoversEveryAttemptPlusMarginAndIsCappedAtAnHour) {
    const BoundCase cases[] = {
        {"one attempt, default time-out", 0, 30, 20'000 + 21'000 + 30'000 + 5'000 + 30'000},
        {"three attempts", 2, 10, 3 * (20'000 + 21'000 + 10'000 + 5'000) + 30'000},
        {"negative retry count is one attempt", -4, 0, 46'000 + 30'000},
        {"negative time-out counts as none", 0, -7, 46'000 + 30'000},
        {"huge retry count is capped", 2'000'000'000, 30, 3'600'000},
        {"huge time-out is capped", 0, 2'000'000'000, 3'600'000},
    };
    for (const BoundCase& row : cases) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = 2;
        record.m_retryCount = row.retryCount;
        record.m_timeOut = row.timeOut;
        EXPECT_EQ(MaxRunDurationMs(record), row.expectedMs);
    }
    CTaskRecord record;
    record.m_category = 2;
    record.m_timeOut = 12;
    // The stop grace is one attempt without the 30,000 ms margin: 20,000 + 21,000 + 12,000 + 5,000
    // = 58,000 ms.
    EXPECT_EQ(StopGraceMs(record), 20'000u + 21'000u + 12'000u + 5'000u);
}

// For category 1 each echo costs 20,000 + timeOut × 1,000 + 500 ms; e.g. retry 3, time-out 1 gives
// 4 × 21,500 + 30,000 = 116,000, and the cap here is 8,100,000 ms.
TEST(MaxRunDuration, PingCoversEveryEchoWithItsLookupAndPause) {
    const BoundCase cases[] = {
        {"dialog default: 4 echoes of 1 s", 3, 1, 4 * (20'000 + 1'000 + 500) + 30'000},
        {"the dialog's most: 99 echoes of 60 s", 98, 60, 99 * (20'000 + 60'000 + 500) + 30'000},
        {"negative retry count is one echo", -4, 1, 21'500 + 30'000},
        {"negative time-out counts as none", 0, -7, 20'500 + 30'000},
        {"huge retry count is capped at two and a quarter hours", 2'000'000'000, 1, 8'100'000},
        {"huge time-out is capped at two and a quarter hours", 3, 2'000'000'000, 8'100'000},
    };
    for (const BoundCase& row : cases) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = 1;
        record.m_retryCount = row.retryCount;
        record.m_timeOut = row.timeOut;
        EXPECT_EQ(MaxRunDurationMs(record), row.expectedMs);
    }
    // A stop waits for the echo under way, then the module sees the stop before the next.
    CTaskRecord record;
    record.m_category = 1;
    record.m_timeOut = 60;
    // One echo with no margin: 20,000 + 60,000 + 500 = 80,500 ms.
    EXPECT_EQ(StopGraceMs(record), 20'000u + 60'000u + 500u);
}

// killAtOnce is what the cancel hook returns on every call; textIsAbnormalEnd says the text must
// equal kAbnormalEndText rather than some other message.
struct WaitCase {
    const char* name;
    std::vector<std::string> argv;
    std::uint32_t boundMs;
    bool killAtOnce;
    ModuleRunEnd end;
    bool textIsAbnormalEnd;
};

TEST(RunAndWait, ReportsHowTheModuleEnded) {
    const WaitCase cases[] = {
        {"exit 0", {"/bin/sh", "-c", "exit 0"}, 0, false, ModuleRunEnd::Done, false},
        {"exit -9", {"/bin/sh", "-c", "exit 247"}, 0, false, ModuleRunEnd::Abnormal, true},
        {"signal", {"/bin/sh", "-c", "kill -9 $$"}, 0, false, ModuleRunEnd::Abnormal, true},
        {"missing program", {"/nonexistent/kvmodule"}, 0, false, ModuleRunEnd::StartFailed, false},
        {"outlives its bound", {"/bin/sleep", "30"}, 200, false, ModuleRunEnd::OverBound, true},
        {"cancelled", {"/bin/sleep", "30"}, 0, true, ModuleRunEnd::Cancelled, true},
    };
    for (const WaitCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The seed shows whether RunAndWait wrote the text: a Done run must leave it as is, and a
        // failed start must replace it with a non-empty message.
        std::string text = "untouched";
        ModuleRunEnd end = ModuleRunEnd::Done;
        const bool done = RunAndWait(
            row.argv, row.boundMs, [&] { return row.killAtOnce; }, &text, &end);
        EXPECT_EQ(end, row.end);
        // The return value is true exactly when the end is Done.
        EXPECT_EQ(done, row.end == ModuleRunEnd::Done);
        if (row.end == ModuleRunEnd::Done) {
            EXPECT_EQ(text, "untouched");
        } else if (row.textIsAbnormalEnd) {
            EXPECT_EQ(text, kAbnormalEndText);
        } else {
            EXPECT_FALSE(text.empty());
            EXPECT_NE(text, "untouched");
        }
    }
}

// The shell backgrounds a sleep, writes its pid and waits, so only the 300 ms bound can end the
// run; no cancel hook is given.
TEST(RunAndWait, BoundKillsWhatTheModuleStartedToo) {
    testing_support::TempDir dir;
    const std::string pidFile = dir.path() + "pid";
    std::string text;
    ModuleRunEnd end = ModuleRunEnd::Done;
    EXPECT_FALSE(RunAndWait({"/bin/sh", "-c", "sleep 30 & echo $! > " + pidFile + "; wait"}, 300,
                            nullptr, &text, &end));
    EXPECT_EQ(end, ModuleRunEnd::OverBound);
    std::ifstream file(pidFile);
    int pid = 0;
    ASSERT_TRUE(file >> pid);
    // The grandchild was in the killed group: gone, or a zombie waiting for its new parent.
    bool dead = false;
    // Polls for up to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && !dead; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText;
        std::string command;
        char state = 'R';
        // The stat line begins with the pid, the command and the state letter; an unreadable file
        // means the process is gone, and Z or X also count as dead.
        dead = !(stat >> pidText >> command >> state) || state == 'Z' || state == 'X';
        if (!dead) {
            usleep(10'000);
        }
    }
    EXPECT_TRUE(dead);
}

}  // namespace
