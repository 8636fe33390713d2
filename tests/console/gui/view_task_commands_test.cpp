// New, edit and delete from the task list view, with a stand-in check module: a real program
// (a shell script) that records its arguments and ends the way the test asks.

#include "console/NewTaskDialog.h"
#include "console/child_dialog.h"
#include "platform/profile.h"
#include "tests/console/gui/view_fixture.h"
#include "tests/support/gui/gui_driver.h"
#include "tests/support/temp_dir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace view_test {
namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::ReadFile;
using testing_support::SeenMessageBox;
using testing_support::WriteFile;

// save: writes the task's section (a new one, or a changed server when editing); cancel: 2;
// fail: -9; kill: dies by SIGKILL; sleep: waits a little, then 0 without writing.
const char* const kModuleScript = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/module.args"
arg="$1"
name=${arg#*(}
name=${name%)}
case $(cat "$dir/module.action") in
save)
    case "$arg" in
    /NewTaskName*)
        printf '[%s]\nEnableTask=1\nCategory=2\nServer=new.example\nPort=25\nInterval=7\n' \
            "$name" >> "$dir/korvanet.kvd" ;;
    *) sed -i 's/^Server=.*/Server=edited.example/' "$dir/korvanet.kvd" ;;
    esac
    exit 0 ;;
cancel) exit 2 ;;
fail) exit 247 ;;
kill) kill -9 $$ ;;
sleep) sleep 0.3; exit 0 ;;
esac
exit 1
)";

// Lets an answer that found nothing to answer give up, so it cannot answer a later test's box.
void DrainAnswers() {
    // A fixed number of event-loop passes, not a timed wait; each pass processes whatever events
    // are pending at that moment.
    for (int turn = 0; turn < 2100; ++turn) {
        QApplication::processEvents();
    }
}

// SetUp writes kModuleScript as "fakemod" and registers it as the module of category 2. TaskSpec
// defaults to that category, so every task written runs the script. TearDown drains answers left
// unused.
class TaskCommands : public ViewTest {
protected:
    void TearDown() override { DrainAnswers(); }

    void SetUp() override {
        namespace fs = std::filesystem;
        WriteFile(Dir() + "fakemod", kModuleScript);
        // owner_all includes the execute bit, so the script can be started as a program.
        fs::permissions(Dir() + "fakemod", fs::perms::owner_all);
        AddCategory(2, "ポート", "fakemod");
    }
    // The script reads module.action to decide how to end: save, cancel, fail, kill or sleep.
    void SetAction(const std::string& action) { WriteFile(Dir() + "module.action", action); }
    // The script writes each argument on its own line to module.args. When the file is absent,
    // "<not started>" shows the module never ran.
    std::string Args() const {
        return std::filesystem::exists(Dir() + "module.args") ? ReadFile(Dir() + "module.args")
                                                              : "<not started>";
    }
    // Answers the next new-task dialog with name (OK) or cancels it (empty name).
    static void AnswerNewTaskDialog(const QString& name) {
        // Matches the next modal by class name. An empty name rejects the dialog; otherwise the
        // name is typed into edit "1032" and button "1" is clicked.
        AnswerNextModal("CNewTaskDialog", [name](QWidget* dialog) {
            if (name.isEmpty()) {
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("1032")->setText(name);
            dialog->findChild<QPushButton*>("1")->click();
        });
    }
    // The "<absent>" default tells a missing key apart from an empty one.
    std::string List(const char* key) const {
        return platform::ReadProfileString(ListFile(), "TaskName", key, "<absent>");
    }
};

// The view starts with the new-task row plus "old". The script's appended section becomes row 2,
// and Interval=7 shows as "  7分". The list file gains Name1 and a TaskCount of 2.
TEST_F(TaskCommands, NewTaskSavedByTheModuleIsAppendedToTheRowsAndTheListFile) {
    WriteTasks({{"old", "a"}});
    SetAction("save");
    CKVView view(&m_host, nullptr);
    AnswerNewTaskDialog(QStringLiteral("監視 1"));
    view.OnNewTask();
    EXPECT_EQ(Args(), "/NewTaskName(監視 1)\n");
    ASSERT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.CellText(2, 0), QStringLiteral("監視 1"));
    EXPECT_EQ(view.CellText(2, 3), QStringLiteral("new.example"));
    EXPECT_EQ(view.CellText(2, 5), QStringLiteral("  7分"));
    EXPECT_EQ(view.RowImage(2), 1);
    EXPECT_EQ(List("TaskCount"), "2");
    EXPECT_EQ(List("Name0"), "old");
    EXPECT_EQ(List("Name1"), "監視 1");
}

TEST_F(TaskCommands, ModuleEndsOtherThanSavedChangeNothing) {
    struct Case {
        const char* action;
        bool message;
    };
    // cancel exits with 2 and shows nothing. fail (exit 247) and kill (SIGKILL) show the
    // abnormal-end message. In every case the rows and the list file stay unchanged.
    const Case cases[] = {{"cancel", false}, {"fail", true}, {"kill", true}};
    WriteTasks({{"old", "a"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetAction(c.action);
        // A fresh view per case, so each case starts from the files on disk.
        CKVView view(&m_host, nullptr);
        const std::string listBefore = ReadFile(ListFile());
        SeenMessageBox seen;
        AnswerNewTaskDialog(QStringLiteral("fresh"));
        // Two answers are queued. For cancel no message box appears, so DrainAnswers at the end of
        // the case lets that answer give up before the next case queues its own.
        AnswerNextMessageBox(&seen);
        view.OnNewTask();
        EXPECT_EQ(Args(), "/NewTaskName(fresh)\n");
        EXPECT_EQ(view.rowCount(), 2);
        EXPECT_EQ(ReadFile(ListFile()), listBefore);
        EXPECT_EQ(seen.shown, c.message);
        if (c.message) {
            EXPECT_EQ(seen.text, QStringLiteral("実行ファイルが異常終了しました。"));
            EXPECT_EQ(seen.icon, QMessageBox::Critical);
            EXPECT_EQ(seen.caption, QStringLiteral("Korvane 1.0"));
        }
        DrainAnswers();
    }
}

// With the module file removed, the message carries the system's error text, not the abnormal-end
// text. The view keeps only the new-task row.
TEST_F(TaskCommands, AModuleThatCannotStartShowsTheSystemsText) {
    std::filesystem::remove(Dir() + "fakemod");
    CKVView view(&m_host, nullptr);
    SeenMessageBox seen;
    AnswerNewTaskDialog(QStringLiteral("fresh"));
    AnswerNextMessageBox(&seen);
    view.OnNewTask();
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.text.isEmpty());
    EXPECT_NE(seen.text, QStringLiteral("実行ファイルが異常終了しました。"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(view.rowCount(), 1);
}

TEST_F(TaskCommands, CancelledNewTaskDialogStartsNothing) {
    CKVView view(&m_host, nullptr);
    AnswerNewTaskDialog(QString());
    view.OnNewTask();
    EXPECT_EQ(Args(), "<not started>");
}

// Row 1 is the first task. The script runs with /EditTaskName(web), its sed rewrites Server in the
// data file, and the view shows the new server while the name and the list file stay as they were.
TEST_F(TaskCommands, EditRewritesTheCellsAndLeavesTheListFile) {
    WriteTasks({{"web", "www.example"}});
    SetAction("save");
    CKVView view(&m_host, nullptr);
    const std::string listBefore = ReadFile(ListFile());
    view.SelectRow(1);
    view.OnEditTask();
    EXPECT_EQ(Args(), "/EditTaskName(web)\n");
    EXPECT_EQ(view.CellText(1, 3), QStringLiteral("edited.example"));
    EXPECT_EQ(view.CellText(1, 0), QStringLiteral("web"));
    EXPECT_EQ(ReadFile(ListFile()), listBefore);
}

// Only category 2 is installed, so a task in category 99 has no module and nothing is started.
TEST_F(TaskCommands, EditOfATaskWithoutInstalledCategoryDoesNothing) {
    WriteTasks({{"lost", "x", 99}});
    SetAction("save");
    CKVView view(&m_host, nullptr);
    view.SelectRow(1);
    view.OnEditTask();
    EXPECT_EQ(Args(), "<not started>");
}

// Row 2 is task "b" (row 0 is the new-task row). The first Delete is answered with the default
// button and deletes nothing. The second is answered Yes: the row and b's data section go, and the
// list is renumbered, so Name1 becomes "c" and TaskCount 2.
TEST_F(TaskCommands, DeleteKeyAsksAndOnlyYesDeletes) {
    WriteTasks({{"a", "x"}, {"b", "y"}, {"c", "z"}});
    CKVView view(&m_host, nullptr);
    view.SelectRow(2);
    QAbstractItemView* list = view.currentItemView();

    SeenMessageBox seen;  // the default button is No
    AnswerNextMessageBox(&seen);
    testing_support::SendKey(list, Qt::Key_Delete);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("選択されたタスク b を削除しますか？"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(view.rowCount(), 4);

    AnswerNextModal("QMessageBox", [](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    testing_support::SendKey(list, Qt::Key_Delete);
    EXPECT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.FindRow("b"), -1);
    EXPECT_EQ(List("TaskCount"), "2");
    EXPECT_EQ(List("Name1"), "c");
    EXPECT_FALSE(platform::LoadProfile(DataFile())->HasSection("b"));
    EXPECT_TRUE(platform::LoadProfile(DataFile())->HasSection("c"));
}

// DrainAnswers runs before the check, so the unused answer gives up here instead of catching a
// later box.
TEST_F(TaskCommands, DeleteKeyOnTheNewTaskRowAsksNothing) {
    WriteTasks({{"a", "x"}});
    CKVView view(&m_host, nullptr);
    view.SelectRow(0);
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    testing_support::SendKey(view.currentItemView(), Qt::Key_Delete);
    DrainAnswers();
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(view.rowCount(), 2);
}

// Return on row 0 opens the new-task dialog; the answer notes that it opened and rejects it at
// once.
TEST_F(TaskCommands, EnterOnTheNewTaskRowOpensTheNewTaskDialog) {
    CKVView view(&m_host, nullptr);
    view.SelectRow(0);
    bool opened = false;
    AnswerNextModal("CNewTaskDialog", [&opened](QWidget* dialog) {
        opened = true;
        static_cast<QDialog*>(dialog)->reject();
    });
    testing_support::SendKey(view.currentItemView(), Qt::Key_Return);
    EXPECT_TRUE(opened);
}

// A 1 ms timer and a posted key press are both pending when the 0.3 s child starts. Right after
// RunChildDialog returns Saved, the timer has not ticked and the edit is empty. The loop then
// waits for a tick, to show the timer still works afterwards.
TEST(ChildDialog, WhileTheChildRunsNoTimerFiresAndNoInputArrives) {
    testing_support::TempDir dir;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    QLineEdit edit;
    edit.show();
    QApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    std::string error;
    EXPECT_EQ(RunChildDialog({"/bin/sh", "-c", "sleep 0.3"}, &error), ChildDialogEnd::Saved);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(edit.text(), QString());
    // WaitForMoreEvents blocks until an event arrives, so the loop ends at the first tick without
    // spinning.
    while (ticks == 0) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_GT(ticks, 0);
}

TEST(ChildDialog, ExitCodesMapToTheirEnds) {
    struct Case {
        const char* script;
        ChildDialogEnd end;
    };
    // Exit 0 maps to Saved and exit 2 to Cancelled; any other code (1, 248) and death by signal
    // map to Failed.
    const Case cases[] = {{"exit 0", ChildDialogEnd::Saved},
                          {"exit 2", ChildDialogEnd::Cancelled},
                          {"exit 248", ChildDialogEnd::Failed},
                          {"exit 1", ChildDialogEnd::Failed},
                          {"kill -9 $$", ChildDialogEnd::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        EXPECT_EQ(RunChildDialog({"/bin/sh", "-c", c.script}, &error), c.end);
    }
    std::string error;
    // A program that cannot be started gives StartFailed and fills error with a non-empty text.
    EXPECT_EQ(RunChildDialog({"/nonexistent/module"}, &error), ChildDialogEnd::StartFailed);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace view_test
