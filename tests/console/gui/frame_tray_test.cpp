// Timer 1000: the tray tip and the animated tray icon while checking runs, the still icon and
// the stopped tip after it ends; the tray menu only while the window is hidden.

#include "console/MainFrame.h"
#include "tests/console/gui/frame_fixture.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// m_frame is declared after the base's members, so it is built once the settings and m_state exist
// and destroyed before them. LoadTasks swaps in placeholder names, which the tip counts.
class TrayTimer : public ConsoleTest {
protected:
    void LoadTasks(int count) {
        // Cleared first, so a row with fewer tasks than the previous one gets its own count.
        m_state.taskList().m_names.clear();
        for (int i = 0; i < count; ++i) {
            m_state.taskList().m_names.push_back("task" + std::to_string(i));
        }
    }
    CMainFrame m_frame;
};

// Until checking has been started, a tick leaves both the bare title and icon 128 as they are.
TEST_F(TrayTimer, BeforeTheFirstStartTheTipIsTheBareTitleAndStaysSo) {
    EXPECT_EQ(m_frame.trayIcon()->toolTip(), "Korvane 1.0");
    m_frame.OnTrayTimer();
    EXPECT_EQ(m_frame.trayIcon()->toolTip(), "Korvane 1.0");
    EXPECT_EQ(m_frame.trayIconId(), 128);
}

// The count is padded on the left to a fixed width; per the rows, three digits fill it and four
// run past it uncut.
TEST_F(TrayTimer, WhileCheckingRunsTheTipCountsTheRunningTasksInThreeLines) {
    struct Row {
        const char* name;
        int tasks;
        const char* countLine;
    } rows[] = {
        {"five tasks pad with two blanks", 5, "有効 -   5件"},
        {"none", 0, "有効 -   0件"},
        {"three digits fill the width", 123, "有効 -  123件"},
        {"four digits overflow it", 1234, "有効 -  1234件"},
    };
    // Started once; each row only replaces the task list, so every tick recounts from the current
    // list.
    m_state.StartStopChecking(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadTasks(row.tasks);
        m_frame.OnTrayTimer();
        EXPECT_EQ(m_frame.trayIcon()->toolTip().toStdString(),
                  std::string("Korvane 1.0\n状態 - 実行中\n") + row.countLine);
    }
}

// Two ticks while running move the icon off 128. After the stop, one tick brings back the stopped
// tip and icon 128.
TEST_F(TrayTimer, AfterAStopTheTipSaysStoppedWithTheStillIcon) {
    LoadTasks(5);
    m_state.StartStopChecking(true);
    m_frame.OnTrayTimer();
    m_frame.OnTrayTimer();
    EXPECT_NE(m_frame.trayIconId(), 128);

    m_state.StartStopChecking(false);
    m_frame.OnTrayTimer();
    EXPECT_EQ(m_frame.trayIcon()->toolTip(), "Korvane 1.0\n状態 - 停止");
    EXPECT_EQ(m_frame.trayIconId(), 128);
    m_frame.OnTrayTimer();  // nothing changes any more
    EXPECT_EQ(m_frame.trayIcon()->toolTip(), "Korvane 1.0\n状態 - 停止");
}

// The first tick shows 170, then the cycle 170, 168, 169, 128 repeats, so 170 appears twice at the
// start.
TEST_F(TrayTimer, TheIconCyclesThroughTheFourFramesStartingTwiceOnTheFirst) {
    LoadTasks(1);
    m_state.StartStopChecking(true);
    std::vector<int> shown;
    for (int tick = 0; tick < 9; ++tick) {
        m_frame.OnTrayTimer();
        shown.push_back(m_frame.trayIconId());
    }
    EXPECT_EQ(shown, (std::vector<int>{170, 170, 168, 169, 128, 170, 168, 169, 128}));

    // A new start after a stop begins the cycle afresh.
    m_state.StartStopChecking(false);
    // This tick while stopped lets the handler see the stop, so the restart begins again at 170,
    // 170, 168.
    m_frame.OnTrayTimer();
    m_state.StartStopChecking(true);
    shown.clear();
    for (int tick = 0; tick < 3; ++tick) {
        m_frame.OnTrayTimer();
        shown.push_back(m_frame.trayIconId());
    }
    EXPECT_EQ(shown, (std::vector<int>{170, 170, 168}));
}

TEST_F(TrayTimer, TheHandlerStartsItsTimerAgainForOneSecond) {
    auto* timer = m_frame.findChild<QTimer*>("1000");
    ASSERT_NE(timer, nullptr);
    // Stopped beforehand to show that the handler itself re-arms the timer as a one-second single
    // shot.
    timer->stop();
    m_frame.OnTrayTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
}

TEST_F(TrayTimer, TheTrayMenuOpensOnlyWhileTheWindowIsHidden) {
    m_frame.show();
    // While the window is shown, a context activation opens nothing.
    m_frame.OnTrayActivated(QSystemTrayIcon::Context);
    EXPECT_FALSE(m_frame.trayMenu()->isVisible());

    m_frame.hide();
    m_frame.OnTrayActivated(QSystemTrayIcon::Context);
    EXPECT_TRUE(m_frame.trayMenu()->isVisible());
    // Closed at once so the popup does not stay open while the items are checked.
    m_frame.trayMenu()->close();

    // Exactly two items: the first, shown bold, is the default action.
    const QList<QAction*> items = m_frame.trayMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "画面の表示(&D)");
    EXPECT_EQ(items[0]->objectName(), "32801");
    EXPECT_EQ(m_frame.trayMenu()->defaultAction(), items[0]);
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_EQ(items[1]->text(), "ログの表示(&L)...");
    EXPECT_EQ(items[1]->objectName(), "32791");
}

TEST_F(TrayTimer, ADoubleClickOnTheIconBringsTheHiddenWindowBack) {
    m_frame.show();
    m_frame.hide();
    // A double click restores a window that was really on screen before hiding.
    m_frame.OnTrayActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(m_frame.isVisible());
    EXPECT_FALSE(m_frame.isMinimized());
}

TEST_F(TrayTimer, ShowingAMinimisedWindowRestoresIt) {
    m_frame.showMinimized();
    // ShowFromTray also lifts the minimised state, not only visibility.
    m_frame.ShowFromTray();
    EXPECT_TRUE(m_frame.isVisible());
    EXPECT_FALSE(m_frame.isMinimized());
}

}  // namespace
