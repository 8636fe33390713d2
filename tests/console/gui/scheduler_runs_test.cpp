// Runs that go wrong, the limit of eight module runs, and the stop while modules run.
#include "common/object_names.h"
#include "console/core/TaskList.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/named.h"
#include "tests/console/gui/scheduler_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QMessageBox>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace scheduler_test {
namespace {

// A loopback listener that keeps every connection open until its peer closes it and records the
// most connections open at once.
class ConcurrencyListener {
public:
    // The address is value-initialized, so the port is zero and the system picks a free one, which
    // getsockname reads back; the thread starts only if bind, listen and getsockname all succeed,
    // otherwise port() returns 0.
    ConcurrencyListener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(m_fd, 64) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
            m_thread = std::thread([this] { Loop(); });
        }
    }
    ~ConcurrencyListener() {
        // Set before the join; Loop tests the flag after each poll, which waits at most 20 ms.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        close(m_fd);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }
    int mostOpen() const { return m_mostOpen.load(); }

private:
    void Loop() {
        // Entry 0 is always the listening socket; every later entry is one open client.
        std::vector<pollfd> entries{{m_fd, POLLIN, 0}};
        while (!m_stop) {
            poll(entries.data(), entries.size(), 20);
            // Walks down from the end so erasing an entry never moves one not yet visited, and
            // stops before entry 0.
            for (std::size_t i = entries.size(); i-- > 1;) {
                char byte = 0;
                // A recv of zero or less means the peer closed or failed, so the connection is
                // closed and dropped; a byte that arrives is read and discarded, and the
                // connection stays open.
                if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                    recv(entries[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                    close(entries[i].fd);
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            // Accepts after the sweep, so a client closed in this round is no longer counted when
            // the new one is added.
            if ((entries[0].revents & POLLIN) != 0) {
                const int client = accept(m_fd, nullptr, nullptr);
                if (client >= 0) {
                    entries.push_back({client, POLLIN, 0});
                    ++m_accepted;
                    // Clients open are the entries minus the listener: with eight clients there
                    // are nine entries, giving 8; only this thread writes the value.
                    m_mostOpen = std::max(m_mostOpen.load(), static_cast<int>(entries.size()) - 1);
                }
            }
            for (pollfd& entry : entries) {
                entry.revents = 0;
            }
        }
        // Closes the clients still open once the loop ends; the destructor then closes the
        // listening socket.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            close(entries[i].fd);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_mostOpen{0};
    std::thread m_thread;
};

const std::string kSystemProblem = "システムに問題が有るようです。";
const std::string kAbnormalEnd = "実行ファイルが異常終了しました。";

// Arms a one-time handler that clicks Yes on the next modal QMessageBox, here the confirmation
// that OnStopChecking shows.
void AnswerYes() {
    testing_support::AnswerNextModal("QMessageBox", [](QWidget* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        box->button(QMessageBox::Yes)->click();
    });
}

class SchedulerLimitTest : public SchedulerTest {
protected:
    // Starts count tasks due at once, each holding its connection long enough for every run the
    // limit lets go on to overlap, and ticks until all are recorded. The most runs seen at once.
    int MostRunsAtOnce(int count) {
        // Lives for the whole call; its destructor closes any connection still open.
        ConcurrencyListener listener;
        EXPECT_GT(listener.port(), 0);
        std::vector<std::pair<std::string, Keys>> tasks;
        for (int i = 0; i < count; ++i) {
            tasks.push_back({"task" + std::to_string(i),
                             {{"Port", std::to_string(listener.port())}, {"FakeHoldMs", "2500"}}});
        }
        WriteTasks(tasks);
        MakeConsole();
        StartChecking();
        m_scheduler->OnTick();
        m_scheduler->OnTick();
        // Every task has a worker after two ticks, even past eight, so the limit shows only in how
        // many connections are open at once.
        EXPECT_EQ(m_scheduler->workerCount(), count);
        TickUntilIdle();
        EXPECT_EQ(listener.accepted(), count);
        for (const auto& [name, keys] : tasks) {
            // A successful run stores "1", unlike "0" for the failures and "3" for the cancelled
            // runs below.
            EXPECT_EQ(Stored(name, "CheckResult"), "1") << name;
        }
        return listener.mostOpen();
    }
};

// Eight, not the constant: a smaller limit in both places must fail. Twelve tasks, so any limit
// from one to eleven shows.
TEST_F(SchedulerLimitTest, TwelveTasksDueAtOnceRunEightModulesAtOnceAndNoMore) {
    // With twelve tasks, any limit k from one to eleven would give mostOpen k, so only eight
    // passes.
    EXPECT_EQ(MostRunsAtOnce(12), 8);
}

// The limit is the machine's: units another program holds are missing from this console's eight.
TEST_F(SchedulerLimitTest, UnitsHeldElsewhereLeaveTheRestOfTheEight) {
    // Three holders each open the same named slots with a count of eight and take one, leaving 8 -
    // 3 = 5 for the console; they are kept in held until the test ends.
    std::vector<std::unique_ptr<platform::NamedSlots>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<platform::NamedSlots>());
        ASSERT_TRUE(held.back()->Open(kExecuteTaskSemaphore, 8));
        ASSERT_TRUE(held.back()->TryAcquireAny());
    }
    EXPECT_EQ(MostRunsAtOnce(9), 5);
}

// name labels the generated test, keys override the task defaults, text must begin a field of the
// log line, and letter is the line's first character.
struct FailureCase {
    const char* name;
    Keys keys;
    std::string text;
    const char* letter;
};

class SchedulerFailureTest : public SchedulerTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SchedulerFailureTest, RunIsRecordedAsFailureWithItsText) {
    Keys keys = GetParam().keys;
    keys["TroubleAction"] = "0";
    WriteTasks({{"task", keys}});
    // Category 60 names a module the fixture never places in the directory; only the ModuleMissing
    // case selects it.
    AddCategory(60, "欠落", "kv_missing_module");
    MakeConsole();
    // Short enough for the hung module to be ended in a test; longer than any normal run.
    m_scheduler->SetRunBoundMs(1500);
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    TickUntilIdle();
    const auto lines = LogLinesOf("task");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 1), GetParam().letter);
    // A module that cannot start adds the system's own text after the given one.
    EXPECT_NE(lines[0].find("\t" + GetParam().text), std::string::npos) << lines[0];
    EXPECT_EQ(Stored("task", "CheckResult"), "0");
    const int row = m_view->FindRow(QStringLiteral("task"));
    // Column 6 is the result cell of the task row.
    EXPECT_EQ(m_view->CellText(row, 6), QStringLiteral("失敗"));
    EXPECT_EQ(m_view->RowImage(row), m_view->failureImage());
}

// Category 99 is never added to the table, and the last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerFailureTest,
    ::testing::Values(
        FailureCase{"ModuleExitsWithMinusNine", {{"FakeExitCode", "-9"}},
                    kSystemProblem + kAbnormalEnd, "H"},
        FailureCase{"CategoryNotInstalled",
                    {{"Category", "99"}},
                    "未登録のカテゴリは実行出来ません。対応するモジュールを再インストールするか、"
                    "このタスクを削除して下さい。",
                    "H"},
        FailureCase{"HungModuleEndedByTheBound", {{"FakeHang", "1"}},
                    kSystemProblem + kAbnormalEnd, "H"},
        FailureCase{"ModuleMissing", {{"Category", "60"}}, kSystemProblem, "H"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(SchedulerTest, StopWhileModulesRunShowsCancellingThenSavesAndLogsEveryRun) {
    ConcurrencyListener listener;
    std::vector<std::pair<std::string, Keys>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back({"task" + std::to_string(i),
                         {{"Port", std::to_string(listener.port())}, {"FakeHoldMs", "60000"}}});
    }
    WriteTasks(tasks);
    MakeConsole();
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(m_view->CellText(m_view->FindRow(QString::fromStdString(tasks[i].first)), 6),
                  QStringLiteral("実行中"));
    }
    std::vector<QString> resultCells;
    QAbstractItemModel* model = m_view->currentItemView()->model();
    // Records each change to a result cell, in order, so the test can check that all three rows
    // show the cancelling text before any result.
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) {
                         if (from.column() == 6) {
                             resultCells.push_back(from.data().toString());
                         }
                     });
    std::size_t logLinesWhenStopped = 0;
    // Replaces the fixture's sink to count log lines at the moment the stopped text arrives,
    // showing each run is logged before the stop is reported.
    m_scheduler->SetStatusSink([&](const QString& text) {
        m_statusTexts.push_back(text);
        if (text == QStringLiteral("停止しました")) {
            logLinesWhenStopped = LogLines().size();
        }
    });
    AnswerYes();
    m_scheduler->OnStopChecking();

    EXPECT_FALSE(m_state.isChecking());
    EXPECT_EQ(m_statusTexts.back(), QStringLiteral("停止しました"));
    EXPECT_TRUE(m_state.taskList().m_records.empty());
    // Three rows turned "取消中" first, then each showed its result.
    ASSERT_EQ(resultCells.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(resultCells[static_cast<std::size_t>(i)], QStringLiteral("取消中"));
        EXPECT_EQ(resultCells[static_cast<std::size_t>(i) + 3], QStringLiteral("不明"));
    }
    // Four lines: the header and the three runs.
    EXPECT_EQ(logLinesWhenStopped, 4u);  // the header and the three runs
    for (const auto& [name, keys] : tasks) {
        // A cancelled run stores "3", and its log line ends with the fake module's own cancel
        // text.
        EXPECT_EQ(Stored(name, "CheckResult"), "3") << name;
        ASSERT_EQ(LogLinesOf(name).size(), 1u);
        EXPECT_TRUE(LogLinesOf(name)[0].ends_with("\tFake cancelled"));
    }
}

TEST_F(SchedulerTest, StopNoLeavesChecking) {
    WriteTasks({{"task", {}}});
    MakeConsole();
    StartChecking();
    testing_support::SeenMessageBox seen;
    // No Yes handler is armed; the box is answered and recorded, and checking continues.
    testing_support::AnswerNextMessageBox(&seen);
    m_scheduler->OnStopChecking();
    EXPECT_EQ(seen.text, QStringLiteral("停止しますか？"));
    EXPECT_TRUE(m_state.isChecking());
}

TEST_F(SchedulerTest, StopEndsAHungModuleAfterItsGraceAndRecordsTheRunAsCancelled) {
    WriteTasks({{"hung", {{"FakeHang", "1"}}}});
    MakeConsole();
    // The hung module never ends on its own, so the stop must end it once the 500 ms grace has
    // passed.
    m_scheduler->SetStopGraceMs(500);
    StartChecking();
    m_scheduler->OnTick();
    m_scheduler->OnTick();
    ASSERT_EQ(Record("hung")->RunState(), TaskRunState::Running);
    AnswerYes();
    m_scheduler->OnStopChecking();
    EXPECT_EQ(m_statusTexts.back(), QStringLiteral("停止しました"));
    EXPECT_EQ(Stored("hung", "CheckResult"), "3");
    const auto lines = LogLinesOf("hung");
    ASSERT_EQ(lines.size(), 1u);
    // A cancelled run's line begins with 'Q', where the failures above begin with 'H'.
    EXPECT_EQ(lines[0].front(), 'Q');
    // The operator stopped it: the module's own cancel text, not a system failure.
    EXPECT_TRUE(lines[0].ends_with("\tユーザーキャンセルで終了しました。結果はありません。"))
        << lines[0];
}

}  // namespace
}  // namespace scheduler_test
