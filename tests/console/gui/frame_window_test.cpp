// The main window's life: the first start, the close question while checking runs, hiding and
// showing, and the placement remembered between starts.

#include "common/registry_access.h"
#include "console/MainFrame.h"
#include "console/command_ids.h"
#include "platform/registry.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using MainWindow = ConsoleTest;

// Hidden to the tray, or minimised where the desktop has no tray.
bool IsOutOfSight(const CMainFrame& frame) {
    // Asked at check time, so the same expectations hold on desktops with and without a tray.
    return QSystemTrayIcon::isSystemTrayAvailable() ? frame.isHidden() : frame.isMinimized();
}

// -1: no value stored; 0: the value as stored before any start.
class FirstStart : public MainWindow, public ::testing::WithParamInterface<int> {};

// Runs after the fixture has marked the sheet as shown, so this first removes the value or writes
// 0. The frame must then store 1 while it is being built (the 7 is only the read's fallback) and
// start timer 1003 for one second.
TEST_P(FirstStart, OpensTheSettingsSheetOnceAfterASecondAndStoresThatItDid) {
    if (GetParam() < 0) {
        ASSERT_TRUE(platform::SettingsStore::Default().DeleteValue(kSettingKey, "FirstBoot"));
    } else {
        ASSERT_TRUE(WriteRegDword("FirstBoot", static_cast<std::uint32_t>(GetParam())));
    }
    CMainFrame first;
    // Already stored when the timer fires, so a console killed meanwhile does not ask again.
    EXPECT_EQ(ReadRegDword("FirstBoot", 7), 1u);
    auto* timer = first.findChild<QTimer*>("1003");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // The sheet is modal inside the timer's handler: answer it from a poll of our own.
    bool sheetShown = false;
    // The sheet blocks inside the timer's handler, so this 20 ms poll runs from the sheet's own
    // loop and rejects it to let the handler return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->inherits("CPropSheet")) {
            sheetShown = true;
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("障害検知時の基本設定"));
            qobject_cast<QDialog*>(modal)->reject();
        }
    });
    poll.start(20);
    int fired = 0;
    QEventLoop loop;
    QObject::connect(timer, &QTimer::timeout, &loop, [&] {
        ++fired;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, should it never fire
    loop.exec();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(sheetShown);
    // The timer fires once and does not restart.
    EXPECT_FALSE(timer->isActive());

    // With 1 now stored, a second frame leaves timer 1003 idle.
    CMainFrame later;
    auto* laterTimer = later.findChild<QTimer*>("1003");
    ASSERT_NE(laterTimer, nullptr);
    EXPECT_FALSE(laterTimer->isActive());
}

// -1 removes the stored value; 0 writes zero. Both count as a first start.
INSTANTIATE_TEST_SUITE_P(StoredBefore, FirstStart, ::testing::Values(-1, 0));

// Any value but 0 means the sheet has opened before.
class LaterStart : public MainWindow, public ::testing::WithParamInterface<int> {};

// Nonzero values 1 and 2 both count as started before, and the read shows neither is overwritten.
TEST_P(LaterStart, OpensNoSheetAndLeavesTheValue) {
    ASSERT_TRUE(WriteRegDword("FirstBoot", static_cast<std::uint32_t>(GetParam())));
    CMainFrame frame;
    auto* timer = frame.findChild<QTimer*>("1003");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(ReadRegDword("FirstBoot", 7), static_cast<std::uint32_t>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(StoredBefore, LaterStart, ::testing::Values(1, 2));

// While checking runs, close() returns false whatever the answer, and closed is never emitted.
// Cancel keeps the window; OK puts it out of sight.
TEST_F(MainWindow, ClosingWhileCheckingRunsAsksAndNeverEnds) {
    CMainFrame frame;
    int closed = 0;
    QObject::connect(&frame, &CMainFrame::closed, [&closed] { ++closed; });
    frame.show();
    m_state.StartStopChecking(true);

    struct Row {
        const char* name;
        QMessageBox::StandardButton answer;
        bool outOfSight;
    } rows[] = {{"Cancel keeps the window", QMessageBox::Cancel, false},
                {"OK hides it", QMessageBox::Ok, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a shown window.
        frame.ShowFromTray();
        QString text;
        QString caption;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        int icon = 0;
        // Registered before close(), which opens the question modally; the box's text, caption,
        // icon and default button are captured for the checks below.
        testing_support::AnswerNextModal("QMessageBox", [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            defaultButton = box->standardButton(box->defaultButton());
            box->button(row.answer)->click();
        });
        EXPECT_FALSE(frame.close());
        EXPECT_EQ(text,
                  "実行中です。チェックを停止してからアプリケーションを終了して下さい。\n"
                  "画面を非表示にする場合は[OK]ボタンを押して下さい。");
        EXPECT_EQ(caption, "Korvane 1.0");
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(IsOutOfSight(frame), row.outOfSight);
        EXPECT_EQ(closed, 0);
    }
}

// When stopped, Exit ends with no question: the window goes and closed is emitted once.
TEST_F(MainWindow, ClosingWhileStoppedEndsWithoutAQuestion) {
    CMainFrame frame;
    int closed = 0;
    QObject::connect(&frame, &CMainFrame::closed, [&closed] { ++closed; });
    frame.show();
    frame.action(kCmdExit)->trigger();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(MainWindow, HideNeedsCheckingAndShowBringsTheWindowBack) {
    CMainFrame frame;
    frame.show();
    // Computes the starting states: with checking stopped, Hide is off.
    frame.UpdateCommandStates();
    EXPECT_FALSE(frame.action(kCmdHideWindow)->isEnabled());
    m_state.StartStopChecking(true);
    // Enabled without another UpdateCommandStates call, so the frame follows the state's start by
    // itself.
    ASSERT_TRUE(frame.action(kCmdHideWindow)->isEnabled());
    frame.action(kCmdHideWindow)->trigger();
    EXPECT_TRUE(IsOutOfSight(frame));
    frame.action(kCmdShowWindow)->trigger();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMinimized());
}

// With nothing stored the frame opens at 760×450 at the origin. Once Left, Top, Width and Height
// are stored, the next frame takes them.
TEST_F(MainWindow, OpensWithTheStoredPlacementOrTheDefaults) {
    {
        CMainFrame frame;
        EXPECT_EQ(frame.size(), QSize(760, 450));
        EXPECT_EQ(frame.pos(), QPoint(0, 0));
    }
    for (auto [name, value] :
         {std::pair{"Left", 40u}, {"Top", 30u}, {"Width", 640u}, {"Height", 380u}}) {
        ASSERT_TRUE(WriteRegDword(name, value));
    }
    CMainFrame frame;
    EXPECT_EQ(frame.size(), QSize(640, 380));
    EXPECT_EQ(frame.pos(), QPoint(40, 30));
}

// A close after a move stores 55, 66, 700, 400. The loop's frames are then dropped minimised,
// maximised or hidden, and the 500×300 size must not overwrite those values.
TEST_F(MainWindow, ThePlacementIsStoredAtExitUnlessMinimisedOrMaximised) {
    {
        CMainFrame frame;
        frame.show();
        frame.setGeometry(50, 60, 700, 400);
        frame.move(55, 66);
        frame.close();
    }
    EXPECT_EQ(ReadRegDword("Left", 0), 55u);
    EXPECT_EQ(ReadRegDword("Top", 0), 66u);
    EXPECT_EQ(ReadRegDword("Width", 0), 700u);
    EXPECT_EQ(ReadRegDword("Height", 0), 400u);

    for (const char* state : {"minimised", "maximised", "hidden"}) {
        SCOPED_TRACE(state);
        CMainFrame frame;
        frame.show();
        frame.resize(500, 300);
        // "mi" picks minimised; the next branch needs only the 'm', since "minimised" was caught
        // first.
        if (state[0] == 'm' && state[1] == 'i') {
            frame.showMinimized();
        } else if (state[0] == 'm') {
            frame.showMaximized();
        } else {
            frame.hide();
        }
    }
    EXPECT_EQ(ReadRegDword("Width", 0), 700u);
    EXPECT_EQ(ReadRegDword("Height", 0), 400u);
}

// Off-screen negative positions are stored as 0; the fallback 9 shows that something was written.
TEST_F(MainWindow, NegativePositionsAreStoredAsZero) {
    CMainFrame frame;
    frame.show();
    frame.move(-30, -20);
    frame.close();
    EXPECT_EQ(ReadRegDword("Left", 9), 0u);
    EXPECT_EQ(ReadRegDword("Top", 9), 0u);
}

}  // namespace
