// The tick: when tasks start, what a run leaves in the file, the log, the row and the status bar.
#include "console/core/TaskList.h"
#include "console/core/TaskRecord.h"
#include "tests/console/gui/scheduler_fixture.h"
#include "tests/support/gui/gui_driver.h"
#include "tests/support/loopback_listener.h"

#include <QApplication>
#include <QMessageBox>

namespace scheduler_test {
namespace {

TEST_F(SchedulerTest, StartWithoutEnabledTaskShowsMessageAndStaysOff) {
    WriteTasks({{"off", {{"EnableTask", "0"}}}});
    MakeConsole();
    testing_support::SeenMessageBox seen;
    testing_support::AnswerNextMessageBox(&seen);
    m_scheduler->OnStartChecking();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text,
              QStringLiteral("有効になっているタスクが無い為チェックを開始出来ません。"));
    EXPECT_EQ(seen.icon, static_cast<int>(QMessageBox::Warning));
    EXPECT_FALSE(m_state.isChecking());
    EXPECT_FALSE(m_scheduler->startFlag());
}

// Only the scheduler's own timer ticks here: the first tick of the start clears the flag, and
// the ticks after it must follow by themselves to start the run and record its end.
TEST_F(SchedulerTest, TicksGoOnByThemselvesAfterTheFirstTickOfAStart) {
    WriteTasks({{"task", {}}});
    MakeConsole();
    int ticked = 0;
    QObject::connect(m_scheduler.get(), &CScheduler::ticked, [&] { ++ticked; });
    m_scheduler->SetAutomaticTicks(true);
    StartChecking();
    // A guard against a timer that never fires again; a healthy start needs about 3 s.
    constexpr int kGuardMs = 20000;
    for (int waited = 0; waited < kGuardMs && LogLinesOf("task").empty(); waited += 10) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::SleepMs(10);
    }
    m_scheduler->SetAutomaticTicks(false);
    EXPECT_FALSE(m_scheduler->startFlag());
    EXPECT_GE(ticked, 2) << "a tick to start the run and one to record it";
    EXPECT_EQ(LogLinesOf("task").size(), 1u);
    EXPECT_EQ(Stored("task", "CheckResult"), "1");
}

TEST_F(SchedulerTest, FirstTickRunsNothingSecondStartsTaskThatNeverRanAndRecordsIt) {
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    WriteTasks({{"web",
                 {{"Category", std::to_string(kPortCategory)},
                  {"Port", std::to_string(listener.port())}}}});
    MakeConsole();
    StartChecking();
    ASSERT_EQ(m_statusTexts.front(), QStringLiteral("開始しています..."));
    EXPECT_TRUE(m_scheduler->startFlag());

    m_scheduler->OnTick();
    EXPECT_FALSE(m_scheduler->startFlag());
    EXPECT_EQ(Record("web")->RunState(), TaskRunState::Idle);
    EXPECT_EQ(m_scheduler->workerCount(), 0);

    m_scheduler->OnTick();
    EXPECT_NE(Record("web")->RunState(), TaskRunState::Idle);
    const int row = m_view->FindRow(QStringLiteral("web"));
    ASSERT_GT(row, 0);
    if (Record("web")->RunState() == TaskRunState::Running) {
        EXPECT_EQ(m_view->CellText(row, 6), QStringLiteral("実行中"));
        EXPECT_EQ(m_view->RowImage(row), m_view->runningImage());
    }
    TickUntilIdle();

    EXPECT_EQ(listener.acceptedCount(), 1);
    EXPECT_EQ(Stored("web", "CheckResult"), "1");
    EXPECT_EQ(Stored("web", "LastExecDT"), m_clock.Now().StoredText());
    EXPECT_EQ(Stored("web", "ReusltDescription"), "<none>");
    EXPECT_EQ(m_view->CellText(row, 6), QStringLiteral("成功"));
    EXPECT_EQ(m_view->CellText(row, 7), QString::fromStdString(m_clock.Now().StoredText()));
    EXPECT_EQ(m_view->RowImage(row), 1);  // the first category's image
    const auto lines = LogLinesOf("web");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front(), 'A');
    EXPECT_TRUE(Record("web")->m_resultText.empty());
    bool sawRunTime = false;
    for (const QString& text : m_statusTexts) {
        sawRunTime = sawRunTime || (text.startsWith(QStringLiteral("web  実行時間 - ")) &&
                                    text.endsWith(QStringLiteral(" msec")));
    }
    EXPECT_TRUE(sawRunTime);
}

// After one run at the clock's time, the clock moves on and one tick decides.
struct DueCase {
    const char* name;
    Keys keys;
    int minutesLater;
    bool starts;
};

class SchedulerDueTest : public SchedulerTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(SchedulerDueTest, NextRunIsDueIntervalAfterTheEndOfTheLastOrOneMinuteInTrouble) {
    Keys keys = GetParam().keys;
    keys["TroubleAction"] = "0";
    WriteTasks({{"task", keys}});
    MakeConsole();
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    TickUntilIdle();
    ASSERT_EQ(LogLinesOf("task").size(), 1u);
    m_clock.AddMinutes(GetParam().minutesLater);
    m_scheduler->OnTick();
    EXPECT_EQ(Record("task")->RunState() != TaskRunState::Idle, GetParam().starts);
    TickUntilIdle();
    EXPECT_EQ(LogLinesOf("task").size(), GetParam().starts ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerDueTest,
    ::testing::Values(
        DueCase{"IntervalNotYetOver", {{"Interval", "5"}}, 4, false},
        DueCase{"IntervalOver", {{"Interval", "5"}}, 5, true},
        DueCase{"InTroubleAfterOneMinute", {{"Interval", "30"}, {"FakeCheckResult", "0"}}, 1, true},
        DueCase{"InTroubleSameMinute", {{"Interval", "30"}, {"FakeCheckResult", "0"}}, 0, false}),
    [](const ::testing::TestParamInfo<DueCase>& row) { return std::string(row.param.name); });

// A log that cannot take lines for a while (here its folder is a file; a full disk alike): the
// run's line is held and goes in at the first tick that can write it, with no other run.
TEST_F(SchedulerTest, ALineTheLogCouldNotTakeGoesInAtALaterTick) {
    WriteTasks({{"task", {{"TroubleAction", "0"}}}});
    MakeConsole();
    StartChecking();
    std::filesystem::remove_all(m_dir.path() + "log");
    testing_support::WriteFile(m_dir.path() + "log", "in the way");
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    TickUntilIdle();
    m_scheduler->OnTick();
    ASSERT_TRUE(std::filesystem::is_regular_file(m_dir.path() + "log"));
    std::filesystem::remove(m_dir.path() + "log");
    EXPECT_TRUE(LogLinesOf("task").empty());
    m_scheduler->OnTick();
    EXPECT_EQ(LogLinesOf("task").size(), 1u);
    EXPECT_EQ(Record("task")->RunState(), TaskRunState::Idle);
}

TEST_F(SchedulerTest, RunLongerThanItsIntervalIsNotStartedAgainWhileItRuns) {
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    WriteTasks(
        {{"slow",
          {{"Interval", "1"}, {"Port", std::to_string(listener.port())}, {"FakeHoldMs", "1500"}}}});
    MakeConsole();
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    ASSERT_EQ(Record("slow")->RunState(), TaskRunState::Running);
    for (int i = 0; i < 5; ++i) {
        m_clock.AddMinutes(2);
        m_scheduler->OnTick();
    }
    TickUntilIdle();
    EXPECT_EQ(LogLinesOf("slow").size(), 1u);
    EXPECT_EQ(listener.acceptedCount(), 1);
    // The next due time counts from the end of the run.
    EXPECT_EQ(Stored("slow", "LastExecDT"), m_clock.Now().StoredText());
}

TEST_F(SchedulerTest, RunNowMakesAnIdleTaskDueAtTheNextTick) {
    WriteTasks({{"now", {{"Interval", "60"}}}});
    MakeConsole();
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    TickUntilIdle();
    m_clock.AddMinutes(1);
    m_scheduler->OnTick();
    ASSERT_EQ(Record("now")->RunState(), TaskRunState::Idle);
    m_view->SelectRow(m_view->FindRow(QStringLiteral("now")));
    ASSERT_TRUE(m_view->CanRunNow());
    m_view->OnRunNow();
    m_scheduler->OnTick();
    EXPECT_NE(Record("now")->RunState(), TaskRunState::Idle);
    TickUntilIdle();
    EXPECT_EQ(LogLinesOf("now").size(), 2u);
}

}  // namespace
}  // namespace scheduler_test
