// The main window's menus, toolbar, status bar and command states.

#include "console/KVView.h"
#include "console/MainFrame.h"
#include "console/command_ids.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Commands = ConsoleTest;

// "text=id" per item, "-" for a separator.
std::vector<std::string> Items(const QMenu* menu) {
    // Each action becomes "text=objectName", or "-" for a separator, so a whole menu can be
    // compared as a list of strings.
    std::vector<std::string> items;
    for (const QAction* item : menu->actions()) {
        items.push_back(
            item->isSeparator() ? "-" : (item->text() + "=" + item->objectName()).toStdString());
    }
    return items;
}

// The menu bar must hold exactly these five menus in this order, each with exactly these items.
// The object name of each item is its command id.
TEST_F(Commands, TheMainMenuHoldsEveryCommandWithItsTextAndId) {
    CMainFrame frame;
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"ﾌｧｲﾙ(&F)",
         {"新しいタスク(&N)...=32774", "-", "チェックの開始(&C)=32786", "チェックの停止(&O)=32787",
          "-", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)=57665"}},
        {"編集(&E)", {"タスクの編集(&E)...=32775", "タスクの削除(&D)=32776"}},
        {"表示(&V)",
         {"ﾂｰﾙ ﾊﾞｰ(&T)=59392", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)=59393", "-", "大きいアイコン(&G)=10000",
          "小さいアイコン(&M)=10002", "一覧(&L)=10003", "詳細(&D)=10001", "-",
          "画面の非表示(&H)=32802", "-", "ログの表示(&V)...=32791"}},
        {"ﾂｰﾙ(&T)",
         {"基本設定(&O)...=32784", "-", "ログ設定(&S)...=32800", "-", "ｱﾗｰﾑをOFF(&A)=32810"}},
        {"ﾍﾙﾌﾟ(&H)", {"Korvane のﾊﾞｰｼﾞｮﾝ情報(&A)...=57664"}},
    };
    const QList<QAction*> menus = frame.menuBar()->actions();
    // The size is asserted first so that indexing menus inside the loop stays in range.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(menus[static_cast<qsizetype>(i)]->text().toStdString(), expected[i].first);
        ASSERT_NE(menus[static_cast<qsizetype>(i)]->menu(), nullptr);
        EXPECT_EQ(Items(menus[static_cast<qsizetype>(i)]->menu()), expected[i].second);
    }
}

// Sixteen positions are checked, five of them separators. Each button's object name, tooltip,
// status tip and image index are compared.
TEST_F(Commands, TheToolbarHasSixteenPositionsWithImagesTooltipsAndPrompts) {
    CMainFrame frame;
    struct Button {
        int id;  // 0: separator
        int image;
        const char* tooltip;
        const char* prompt;
    };
    const Button expected[] = {
        {32774, 0, "新しいタスク", "新しいタスクを作成します。"},
        {0, -1, "", ""},
        {32775, 1, "タスクの編集", "選択されているタスクを編集します。"},
        {32776, 2, "タスクの削除", "選択されているタスクを削除します。"},
        {0, -1, "", ""},
        {10000, 3, "大きいアイコンで表示", "オブジェクトを大きいアイコンで表示します。"},
        {10002, 4, "小さいアイコンで表示", "オブジェクトを小さいアイコンで表示します。"},
        {10003, 5, "一覧表示", "オブジェクトを一覧表示します。"},
        {10001, 6, "詳細表示", "オブジェクトの詳細を表示します。"},
        {0, -1, "", ""},
        {32786, 7, "開始", "チェックの開始"},
        {32787, 8, "停止", "チェックの停止"},
        {0, -1, "", ""},
        {32811, 9, "アラームのON/OFF", "アラームのON/OFF"},
        {0, -1, "", ""},
        {57664, 11, "ﾊﾞｰｼﾞｮﾝ情報", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します。"},
    };
    const QList<QAction*> buttons = frame.toolBar()->actions();
    ASSERT_EQ(buttons.size(), 16);
    for (int position = 0; position < 16; ++position) {
        SCOPED_TRACE(position);
        const Button& want = expected[position];
        const QAction* button = buttons[position];
        // Separators are checked only for being separators. Their image field of -1 is never read.
        if (want.id == 0) {
            EXPECT_TRUE(button->isSeparator());
            continue;
        }
        EXPECT_EQ(button->objectName(), QString::number(want.id));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(want.tooltip));
        EXPECT_EQ(button->statusTip(), QString::fromUtf8(want.prompt));
        // toolbarImage returns the image index that the frame assigns to a command id.
        EXPECT_EQ(frame.toolbarImage(want.id), want.image);
    }
}

// These commands have no toolbar button. Their status tip and tooltip can differ, for example
// 57665 has a full sentence as its prompt but a single word as its tooltip.
TEST_F(Commands, PromptsOfTheRemainingCommands) {
    CMainFrame frame;
    const struct {
        int id;
        const char* prompt;
        const char* tooltip;
    } rows[] = {
        {32784, "基本設定", "基本設定"},
        {32791, "ログの表示", "ログの表示"},
        {32800, "ログの設定", "ログ設定"},
        {32801, "画面を表示します", "画面の表示"},
        {32802, "画面を非表示にします", "画面の非表示"},
        {32806, "タスクのログを表示", "タスクのログを表示"},
        {32807, "このタスクを今すぐ実行", "タスクを今すぐ実行"},
        {32810, "アラームのON/OFF", "アラームのON/OFF"},
        {57665, "ｱﾌﾟﾘｹｰｼｮﾝを終了します。", "終了"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The ASSERT stops the row if action() finds no action for the id.
        QAction* item = frame.action(row.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->statusTip(), QString::fromUtf8(row.prompt));
        EXPECT_EQ(item->toolTip(), QString::fromUtf8(row.tooltip));
    }
}

// An empty status text falls back to "ﾚﾃﾞｨ", which is also the text shown at start.
TEST_F(Commands, TheStatusBarShowsReadyWhenEmptyAndThePromptWhilePointedAt) {
    CMainFrame frame;
    EXPECT_EQ(frame.statusText(), "ﾚﾃﾞｨ");
    frame.SetStatusText("開始しています...");
    EXPECT_EQ(frame.statusText(), "開始しています...");
    frame.SetStatusText("");
    EXPECT_EQ(frame.statusText(), "ﾚﾃﾞｨ");

    // Pointing at an item sends its prompt to the window, which shows it in the status bar.
    QStatusTipEvent tip(frame.action(kCmdNewTask)->statusTip());
    // The status tip event is sent straight to the frame instead of hovering the item with a
    // pointer.
    QApplication::sendEvent(&frame, &tip);
    EXPECT_EQ(frame.statusBar()->currentMessage(), "新しいタスクを作成します。");
}

// The menu item and the toolbar button flip the same switch. Off sets the "ON" menu text, image 10
// and an unpressed button. On restores the "OFF" text, image 9 and a pressed button.
TEST_F(Commands, TheAlarmSwitchFlipsTheMenuTextTheButtonImageAndItsPressedState) {
    CMainFrame frame;
    EXPECT_TRUE(frame.alarmSwitch());
    EXPECT_TRUE(frame.action(kCmdAlarmButton)->isChecked());

    frame.action(kCmdAlarmMenu)->trigger();
    EXPECT_FALSE(frame.alarmSwitch());
    EXPECT_EQ(frame.action(kCmdAlarmMenu)->text(), "ｱﾗｰﾑをON(&A)");
    EXPECT_EQ(frame.toolbarImage(kCmdAlarmButton), 10);
    EXPECT_FALSE(frame.action(kCmdAlarmButton)->isChecked());

    frame.action(kCmdAlarmButton)->trigger();
    EXPECT_TRUE(frame.alarmSwitch());
    EXPECT_EQ(frame.action(kCmdAlarmMenu)->text(), "ｱﾗｰﾑをOFF(&A)");
    EXPECT_EQ(frame.toolbarImage(kCmdAlarmButton), 9);
    EXPECT_TRUE(frame.action(kCmdAlarmButton)->isChecked());
}

// Before checking starts, settings is on while stop and hide are off. New task and start follow
// the view's CanNewTask and CanStartChecking answers.
TEST_F(Commands, WhileCheckingRunsTheTaskCommandsAreOffAndStopHideAreOn) {
    CMainFrame frame;
    frame.UpdateCommandStates();
    EXPECT_TRUE(frame.action(kCmdSettings)->isEnabled());
    EXPECT_FALSE(frame.action(kCmdStopChecking)->isEnabled());
    EXPECT_FALSE(frame.action(kCmdHideWindow)->isEnabled());
    EXPECT_EQ(frame.action(kCmdNewTask)->isEnabled(), frame.view()->CanNewTask());
    EXPECT_EQ(frame.action(kCmdStartChecking)->isEnabled(), frame.view()->CanStartChecking());

    // The commands themselves are the scheduler's (its own tests); here only the rules matter.
    m_state.StartStopChecking(true);
    // The command states are refreshed explicitly after each state change, before they are read.
    frame.UpdateCommandStates();
    ASSERT_TRUE(m_state.isChecking());
    // While checking runs, the task commands, settings and start must all be disabled.
    for (int id : {kCmdNewTask, kCmdEditTask, kCmdDeleteTask, kCmdSettings, kCmdStartChecking}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(frame.action(id)->isEnabled());
    }
    // While checking runs, stop, hide, the log commands, both alarm controls, about and exit must
    // stay enabled.
    for (int id : {kCmdStopChecking, kCmdHideWindow, kCmdLogViewer, kCmdLogSettings, kCmdAlarmMenu,
                   kCmdAlarmButton, kCmdAbout, kCmdExit}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame.action(id)->isEnabled());
    }

    m_state.StartStopChecking(false);
    frame.UpdateCommandStates();
    EXPECT_TRUE(frame.action(kCmdSettings)->isEnabled());
    EXPECT_FALSE(frame.action(kCmdStopChecking)->isEnabled());
}

// The style index is the command id's offset from kCmdViewLargeIcons. Triggering any of the four
// leaves it as the only checked item.
TEST_F(Commands, TheStyleItemsFollowTheViewsStyleAsARadioGroup) {
    CMainFrame frame;
    for (int id : {kCmdViewLargeIcons, kCmdViewSmallIcons, kCmdViewList, kCmdViewDetails}) {
        SCOPED_TRACE(id);
        frame.action(id)->trigger();
        EXPECT_EQ(frame.view()->viewStyle(), id - kCmdViewLargeIcons);
        for (int other : {kCmdViewLargeIcons, kCmdViewSmallIcons, kCmdViewList, kCmdViewDetails}) {
            EXPECT_EQ(frame.action(other)->isChecked(), other == id);
        }
    }
}

TEST_F(Commands, TheToolbarAndStatusBarItemsShowAndHideThem) {
    CMainFrame frame;
    // The frame is shown first, because isVisible is false for a child of a hidden window, which
    // would make the visibility checks meaningless.
    frame.show();
    frame.UpdateCommandStates();
    for (int id : {kCmdViewToolbar, kCmdViewStatusBar}) {
        SCOPED_TRACE(id);
        QWidget* bar = id == kCmdViewToolbar ? static_cast<QWidget*>(frame.toolBar())
                                             : static_cast<QWidget*>(frame.statusBar());
        EXPECT_TRUE(frame.action(id)->isChecked());
        // Triggering the checked item hides the bar and unchecks it. A second trigger shows the
        // bar again.
        frame.action(id)->trigger();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(frame.action(id)->isChecked());
        frame.action(id)->trigger();
        EXPECT_TRUE(bar->isVisible());
    }
}

TEST_F(Commands, ScreenshotOfTheMainWindow) {
    CMainFrame frame;
    frame.setWindowTitle("Korvane 1.0");
    testing_support::ShowActive(&frame);
    // The window is shown and activated before capture. The test only expects the image to be
    // saved.
    EXPECT_TRUE(testing_support::SaveScreenshot(&frame, "main_frame.png"));
}

}  // namespace
