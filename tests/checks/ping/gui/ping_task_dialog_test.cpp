/*
 * Drives the ping task dialog two ways: a CPingTaskDialog shown directly, its line edits filled
 * and its buttons clicked, and RunPingTaskDialog on a record, with AnswerNextModal acting on the
 * modal it opens. Widgets are found by their object names: "1000" the server, "1001" the interval,
 * "1002" the echoes, "1003" the time-out, "1" OK and "2" Cancel. Between record and dialog the
 * echo count is RetryCount plus one, and an accepted count is stored less one. Refusals are seen
 * through AnswerNextMessageBox, which is installed before the click that shows the box.
 */
#include "checks/ping/PingTaskRecord.h"
#include "checks/ping/gui/PingTaskDialog.h"
#include "modulekit/module_gui.h"
#include "tests/support/gui/gui_driver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// findChild looks up the dialog's descendants by object name and gives null when none has it.
QLineEdit* Edit(QWidget* dialog, const char* id) {
    return dialog->findChild<QLineEdit*>(QLatin1String(id));
}
QPushButton* Button(QWidget* dialog, const char* id) {
    return dialog->findChild<QPushButton*>(QLatin1String(id));
}

// Every field listed here differs from what a new task is given (for example interval 15 against
// 3, TroubleAction 27 against 14), so a dialog that started from this record rather than its
// defaults would show in the new-task test.
CPingTaskRecord StoredRecord() {
    CPingTaskRecord record;
    record.m_taskName = "gw";
    record.m_enableTask = 0;
    record.m_server = "192.0.2.7";
    record.m_interval = 15;
    record.m_retryCount = 9;
    record.m_timeOut = 5;
    record.m_troubleAction = 1 | 2 | 8 | 16;
    record.m_otherAccount = "ops@example.jp";
    record.m_otherAlarm = "/opt/kv/alarm/x.wav";
    record.m_otherProgram = "/usr/bin/logger";
    return record;
}

// Compares every field the dialog edits; m_taskName is left out.
void ExpectSameFields(const CPingTaskRecord& a, const CPingTaskRecord& b) {
    EXPECT_EQ(a.m_enableTask, b.m_enableTask);
    EXPECT_EQ(a.m_server, b.m_server);
    EXPECT_EQ(a.m_interval, b.m_interval);
    EXPECT_EQ(a.m_retryCount, b.m_retryCount);
    EXPECT_EQ(a.m_timeOut, b.m_timeOut);
    EXPECT_EQ(a.m_troubleAction, b.m_troubleAction);
    EXPECT_EQ(a.m_otherAccount, b.m_otherAccount);
    EXPECT_EQ(a.m_otherAlarm, b.m_otherAlarm);
    EXPECT_EQ(a.m_otherProgram, b.m_otherProgram);
}

// The task name "gw" is what gives the dialog its title "gw のﾌﾟﾛﾊﾟﾃｨｰ".
ModuleGuiRequest Request(bool isNewTask) {
    ModuleGuiRequest request;
    request.isNewTask = isNewTask;
    request.taskName = "gw";
    return request;
}

// texts are set in order before OK; message is the expected box text and focus the object name
// that must hold the focus afterwards.
struct Refusal {
    const char* name;
    std::vector<std::pair<const char*, QString>> texts;
    const char* focus;
    const char* message;
};

// Where two fields are bad, only the first in the order server, time-out, echoes, interval is
// reported, whichever order they were set in.
TEST(PingTaskDialog, ValidationRefusesEachLimitWithItsMessageAndFocus) {
    const Refusal rows[] = {
        {"time-out 0", {{"1003", "0"}}, "1003", "1 から 60 までの整数を入力してください。"},
        {"time-out 61", {{"1003", "61"}}, "1003", "1 から 60 までの整数を入力してください。"},
        {"2 echoes", {{"1002", "2"}}, "1002", "3 から 99 までの整数を入力してください。"},
        {"100 echoes", {{"1002", "100"}}, "1002", "3 から 99 までの整数を入力してください。"},
        {"time-out not a number", {{"1003", ""}}, "1003", "正の整数を入力してください。"},
        {"server of 129 characters",
         {{"1000", QString(129, QChar(0x30B5))}},
         "1000",
         "128 文字以内で入力してください。"},
        // The exchange order: server, time-out, echoes, interval.
        {"time-out before echoes",
         {{"1002", "100"}, {"1003", "0"}},
         "1003",
         "1 から 60 までの整数を入力してください。"},
        {"echoes before interval",
         {{"1001", "0"}, {"1002", "2"}},
         "1002",
         "3 から 99 までの整数を入力してください。"},
        {"server before time-out",
         {{"1003", "0"}, {"1000", QString(129, QChar(u'a'))}},
         "1000",
         "128 文字以内で入力してください。"},
    };
    // A fresh dialog for each row, so a value set in one row cannot carry into the next.
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        CPingTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        for (const auto& [id, text] : row.texts) {
            Edit(&dialog, id)->setText(text);
        }
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text.toStdString(), row.message);
        // A refusal keeps the dialog open and moves the focus to the field that failed.
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, row.focus));
    }
}

// Each row changes one field to a value at the edge of its range; the other fields keep the
// dialog's defaults.
TEST(PingTaskDialog, ValuesAtTheLimitsAreAccepted) {
    const struct {
        const char* name;
        const char* id;
        const char* text;
    } rows[] = {
        {"3 echoes", "1002", "3"},     {"99 echoes", "1002", "99"},   {"time-out 1", "1003", "1"},
        {"time-out 60", "1003", "60"}, {"interval 60", "1001", "60"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CPingTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        Edit(&dialog, row.id)->setText(QString::fromUtf8(row.text));
        Button(&dialog, "1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// Starting from StoredRecord shows that a new task takes the dialog's defaults, not the record's:
// 4 echoes shown are stored as RetryCount 3.
TEST(PingTaskDialog, NewTaskAcceptedWithDefaultsStoresFourEchoesAsThree) {
    CPingTaskRecord record = StoredRecord();  // values the dialog must not start from
    AnswerNextModal("CPingTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("gw のﾌﾟﾛﾊﾟﾃｨｰ"));
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("4"));
        EXPECT_EQ(Edit(modal, "1003")->text(), QStringLiteral("1"));
        EXPECT_TRUE(testing_support::SaveScreenshot(modal, "ping_task_dialog.png"));
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPingTaskDialog(Request(true), record), kGuiAccepted);
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "localhost");
    EXPECT_EQ(record.m_interval, 3);
    EXPECT_EQ(record.m_retryCount, 3);
    EXPECT_EQ(record.m_timeOut, 1);
    EXPECT_EQ(record.m_troubleAction, 14);
    EXPECT_EQ(record.m_otherAccount, "");
    EXPECT_EQ(record.m_otherAlarm, "");
    EXPECT_EQ(record.m_otherProgram, "");
}

// RetryCount 9 is shown as 10 echoes; OK without edits must give back every field as it was.
TEST(PingTaskDialog, EditShowsEchoesAndOkGivesTheRecordBackUnchanged) {
    const CPingTaskRecord stored = StoredRecord();
    CPingTaskRecord record = stored;
    AnswerNextModal("CPingTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1000")->text(), QStringLiteral("192.0.2.7"));
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("10")) << "RetryCount 9";
        EXPECT_EQ(Edit(modal, "1003")->text(), QStringLiteral("5"));
        EXPECT_EQ(Edit(modal, "1001")->text(), QStringLiteral("15"));
        EXPECT_TRUE(modal->findChild<QCheckBox*>(QStringLiteral("1007"))->isChecked());
        EXPECT_FALSE(modal->findChild<QCheckBox*>(QStringLiteral("1021"))->isChecked());
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPingTaskDialog(Request(false), record), kGuiAccepted);
    ExpectSameFields(record, stored);
}

// RetryCount 4 shows as 5; entering 99, the top of the range, stores 98.
TEST(PingTaskDialog, EnteredEchoesAreStoredLessOne) {
    CPingTaskRecord record = StoredRecord();
    record.m_retryCount = 4;
    AnswerNextModal("CPingTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("5"));
        Edit(modal, "1002")->setText(QStringLiteral("99"));
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPingTaskDialog(Request(false), record), kGuiAccepted);
    EXPECT_EQ(record.m_retryCount, 98);
}

// The echo count is changed before Cancel, so an untouched record proves the edit was dropped.
TEST(PingTaskDialog, CancelLeavesTheRecordUntouched) {
    const CPingTaskRecord stored = StoredRecord();
    CPingTaskRecord record = stored;
    AnswerNextModal("CPingTaskDialog", [](QWidget* modal) {
        Edit(modal, "1002")->setText(QStringLiteral("7"));
        Button(modal, "2")->click();
    });
    EXPECT_EQ(RunPingTaskDialog(Request(false), record), kGuiCancelled);
    ExpectSameFields(record, stored);
}

// A server of only blanks, the ideographic space U+3000 among them, leaves OK disabled; blanks are
// removed everywhere, so " gw. example.jp " is stored as "gw.example.jp".
TEST(PingTaskDialog, OkNeedsAServerAndTheServerLosesItsBlanks) {
    CPingTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    QLineEdit* server = Edit(&dialog, "1000");
    QPushButton* ok = Button(&dialog, "1");
    EXPECT_EQ(dialog.focusWidget(), server);
    server->setText(QStringLiteral(" \t\u3000"));
    EXPECT_FALSE(ok->isEnabled());
    server->setText(QStringLiteral(" gw. example.jp "));
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_server, "gw.example.jp");
}

// Walks the focus chain from the server field for at most 20 steps, keeping the first five widgets
// that take Tab focus and have a name; the bound stops the walk if the chain loops back before
// five are found.
TEST(PingTaskDialog, TabOrderAndLabels) {
    CPingTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    std::vector<std::string> order;
    QWidget* widget = Edit(&dialog, "1000");
    for (int step = 0; step < 20 && order.size() < 5; ++step) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->objectName().isEmpty()) {
            order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1000", "1003", "1002", "1001", "1004"}));
    std::vector<QString> labels;
    // Labels are searched among all children, so their order in the dialog is not checked.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        labels.push_back(label->text());
    }
    for (const char* expected : {"サーバー名 or IP アドレス", "PING タイムアウト (1～60秒)",
                                 "PING 試行回数 (3～99回)", "秒", "回"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), QString::fromUtf8(expected)),
                  labels.end())
            << expected;
    }
}

}  // namespace
