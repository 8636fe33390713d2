/*
 * Tests drive the port task dialog through its Qt widgets, found by numeric object names, either
 * on a CPortTaskDialog shown directly or through RunPortTaskDialog. In the second case,
 * AnswerNextModal's callback acts on the modal once it appears, and the return value and the
 * record are checked after it closes. Clicking OK (object "1") validates the fields. A refused
 * value raises a message box, which AnswerNextMessageBox answers and records in a SeenMessageBox
 * if it was armed before the click. The refused value also leaves the dialog open with focus on
 * the bad field. StoredRecord supplies a record unlike the defaults, so loaded values can be told
 * from dialog defaults.
 */
#include "checks/port/PortTaskRecord.h"
#include "checks/port/gui/PortTaskDialog.h"
#include "modulekit/module_gui.h"
#include "tests/support/gui/gui_driver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// findChild searches all descendants, not just direct children, and returns null when no child has
// that name.
QLineEdit* Edit(QWidget* dialog, const char* id) {
    return dialog->findChild<QLineEdit*>(QLatin1String(id));
}
QPushButton* Button(QWidget* dialog, const char* id) {
    return dialog->findChild<QPushButton*>(QLatin1String(id));
}

// Every field checked by the tests differs from the new-task defaults expected further down, so a
// test can tell whether the dialog loaded the record or ignored it. For example, enable is 0
// against 1, port is 8080 against 80, and interval is 15 against 3.
CPortTaskRecord StoredRecord() {
    CPortTaskRecord record;
    record.m_taskName = "web";
    record.m_enableTask = 0;
    record.m_server = "192.0.2.7";
    record.m_interval = 15;
    record.m_port = 8080;
    record.m_retryCount = 5;
    // The mask is 27; the edit test expects boxes 1007 and 1017 checked and 1021 unchecked when
    // this value is loaded.
    record.m_troubleAction = 1 | 2 | 8 | 16;
    record.m_otherAccount = "ops@example.jp";
    record.m_otherAlarm = "/opt/kv/alarm/x.wav";
    record.m_otherProgram = "/usr/bin/logger";
    return record;
}

// Compares nine fields and leaves m_taskName out, so only the task settings count.
void ExpectSameNine(const CPortTaskRecord& a, const CPortTaskRecord& b) {
    EXPECT_EQ(a.m_enableTask, b.m_enableTask);
    EXPECT_EQ(a.m_server, b.m_server);
    EXPECT_EQ(a.m_interval, b.m_interval);
    EXPECT_EQ(a.m_port, b.m_port);
    EXPECT_EQ(a.m_retryCount, b.m_retryCount);
    EXPECT_EQ(a.m_troubleAction, b.m_troubleAction);
    EXPECT_EQ(a.m_otherAccount, b.m_otherAccount);
    EXPECT_EQ(a.m_otherAlarm, b.m_otherAlarm);
    EXPECT_EQ(a.m_otherProgram, b.m_otherProgram);
}

// Only isNewTask varies between callers; the expected window title starts with the task name "web"
// set here.
ModuleGuiRequest Request(bool isNewTask) {
    ModuleGuiRequest request;
    request.isNewTask = isNewTask;
    request.taskName = "web";
    return request;
}

// Each row puts one out-of-range or malformed text into one field of a fresh dialog and clicks OK.
// The row's message must be shown, the dialog must stay open, and the edit must keep focus with
// its whole text selected. A text that is not a number at all, such as "8o" or an empty interval,
// gets the generic message rather than the field's range message. The server row uses 129 copies
// of one character, one over the 128 limit.
TEST(PortTaskDialog, ValidationRefusesEachLimitWithItsMessageAndFocus) {
    struct Row {
        const char* name;
        const char* id;
        QString text;
        const char* message;
    } const rows[] = {
        {"interval 0", "1001", "0", "1 から 60 までの整数を入力してください。"},
        {"interval 61", "1001", "61", "1 から 60 までの整数を入力してください。"},
        {"retries 1", "1002", "1", "2 から 9 までの整数を入力してください。"},
        {"retries 10", "1002", "10", "2 から 9 までの整数を入力してください。"},
        {"port 65536", "1018", "65536", "0 から 65535 までの整数を入力してください。"},
        {"port not a number", "1018", "8o", "正の整数を入力してください。"},
        {"interval empty", "1001", "", "正の整数を入力してください。"},
        {"server of 129 characters", "1000", QString(129, QChar(0x30B5)),
         "128 文字以内で入力してください。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPortTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        QLineEdit* edit = Edit(&dialog, row.id);
        edit->setText(row.text);
        SeenMessageBox seen;
        // Armed before the click so that the box the click raises is answered and its text
        // captured in seen.
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text.toStdString(), row.message);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        EXPECT_EQ(dialog.focusWidget(), edit);
        // This holds only if the dialog selected the whole text; for the empty interval row, both
        // sides are empty.
        EXPECT_EQ(edit->selectedText(), row.text);
    }
}

// The bounds themselves pass: retries 2 and 9, port 0 and 65535, interval 1 and 60.
TEST(PortTaskDialog, ValuesAtTheLimitsAreAccepted) {
    struct Row {
        const char* name;
        const char* id;
        const char* text;
    } const rows[] = {
        {"retries 2", "1002", "2"},      {"retries 9", "1002", "9"},  {"port 0", "1018", "0"},
        {"port 65535", "1018", "65535"}, {"interval 1", "1001", "1"}, {"interval 60", "1001", "60"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPortTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        // Only this one field changes; every other field keeps its dialog default, and those
        // defaults must pass validation too.
        Edit(&dialog, row.id)->setText(QString::fromUtf8(row.text));
        Button(&dialog, "1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// With isNewTask true, the dialog starts from its own defaults, not from the record. OK then
// copies those defaults over every field, including the mask 14 and the three empty strings.
TEST(PortTaskDialog, NewTaskAcceptedWithDefaultsFillsTheRecordWithTheDialogDefaults) {
    CPortTaskRecord record = StoredRecord();  // values the dialog must not start from
    AnswerNextModal("CPortTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("web のﾌﾟﾛﾊﾟﾃｨｰ"));
        // The screenshot is a side artifact, but failing to write it fails the test.
        EXPECT_TRUE(testing_support::SaveScreenshot(modal, "port_task_dialog.png"));
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPortTaskDialog(Request(true), record), kGuiAccepted);
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "localhost");
    EXPECT_EQ(record.m_port, 80);
    EXPECT_EQ(record.m_interval, 3);
    EXPECT_EQ(record.m_retryCount, 2);
    EXPECT_EQ(record.m_troubleAction, 14);
    EXPECT_EQ(record.m_otherAccount, "");
    EXPECT_EQ(record.m_otherAlarm, "");
    EXPECT_EQ(record.m_otherProgram, "");
}

// With isNewTask false, the fields show the record, with numbers as decimal text. OK with no edits
// must give back the same nine values, so loading and storing round-trip.
TEST(PortTaskDialog, EditShowsTheRecordAndOkGivesItBackUnchanged) {
    const CPortTaskRecord stored = StoredRecord();
    CPortTaskRecord record = stored;
    AnswerNextModal("CPortTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1000")->text(), QStringLiteral("192.0.2.7"));
        EXPECT_EQ(Edit(modal, "1018")->text(), QStringLiteral("8080"));
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("5"));
        EXPECT_EQ(Edit(modal, "1001")->text(), QStringLiteral("15"));
        EXPECT_TRUE(modal->findChild<QCheckBox*>(QStringLiteral("1007"))->isChecked());
        EXPECT_TRUE(modal->findChild<QCheckBox*>(QStringLiteral("1017"))->isChecked());
        EXPECT_FALSE(modal->findChild<QCheckBox*>(QStringLiteral("1021"))->isChecked());
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPortTaskDialog(Request(false), record), kGuiAccepted);
    ExpectSameNine(record, stored);
}

// Loading does not validate: the stored 0 is shown as is and refused only on OK. The user then
// types 3, and the second OK accepts and stores it. seen lives outside the lambda so its text can
// be checked after the dialog closes.
TEST(PortTaskDialog, StoredRetryCountZeroShowsAndIsRefusedUntilCorrected) {
    CPortTaskRecord record = StoredRecord();
    record.m_retryCount = 0;
    SeenMessageBox seen;
    AnswerNextModal("CPortTaskDialog", [&seen](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("0"));
        AnswerNextMessageBox(&seen);
        Button(modal, "1")->click();
        EXPECT_TRUE(modal->isVisible());
        Edit(modal, "1002")->setText(QStringLiteral("3"));
        Button(modal, "1")->click();
    });
    EXPECT_EQ(RunPortTaskDialog(Request(false), record), kGuiAccepted);
    EXPECT_EQ(seen.text, QStringLiteral("2 から 9 までの整数を入力してください。"));
    EXPECT_EQ(record.m_retryCount, 3);
}

// Both ways of closing without OK must return kGuiCancelled and leave every compared field as
// stored, even though the server field was edited first.
TEST(PortTaskDialog, CancelAndEscapeLeaveTheRecordUntouched) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        const CPortTaskRecord stored = StoredRecord();
        CPortTaskRecord record = stored;
        AnswerNextModal("CPortTaskDialog", [escape](QWidget* modal) {
            Edit(modal, "1000")->setText(QStringLiteral("changed.example"));
            if (escape) {
                testing_support::SendKey(Edit(modal, "1000"), Qt::Key_Escape);
            } else {
                Button(modal, "2")->click();
            }
        });
        EXPECT_EQ(RunPortTaskDialog(Request(false), record), kGuiCancelled);
        ExpectSameNine(record, stored);
    }
}

// Return in a line edit acts as the default button, OK; the other fields keep new-task defaults
// that pass validation, so 443 is stored.
TEST(PortTaskDialog, EnterInAFieldPressesOk) {
    CPortTaskRecord record;
    AnswerNextModal("CPortTaskDialog", [](QWidget* modal) {
        QLineEdit* port = Edit(modal, "1018");
        port->setFocus();
        port->setText(QStringLiteral("443"));
        testing_support::SendKey(port, Qt::Key_Return);
    });
    EXPECT_EQ(RunPortTaskDialog(Request(true), record), kGuiAccepted);
    EXPECT_EQ(record.m_port, 443);
}

// Blanks include the ideographic space U+3000, so a server made only of blanks keeps OK disabled.
// On accept, blanks are removed everywhere, not only at the ends: " mail. example.jp " becomes
// "mail.example.jp". The cleaned text is written both into m_server and back into the edit.
TEST(PortTaskDialog, OkNeedsAServerAndTheServerLosesItsBlanks) {
    CPortTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    QLineEdit* server = Edit(&dialog, "1000");
    QPushButton* ok = Button(&dialog, "1");
    EXPECT_EQ(dialog.focusWidget(), server) << "the server is where typing starts";
    server->setText(QStringLiteral(" \t\u3000"));
    EXPECT_FALSE(ok->isEnabled());
    server->setText(QStringLiteral(" mail. example.jp "));
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_server, "mail.example.jp");
    EXPECT_EQ(server->text(), QStringLiteral("mail.example.jp"));
}

// Walks the focus chain from the server edit and keeps widgets that take tab focus and have a
// name, so unnamed inner widgets are skipped. The walk stops at five names, or after 20 steps if
// the chain cycles first.
TEST(PortTaskDialog, TabOrderStartsWithServerPortAndRetries) {
    CPortTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    std::vector<std::string> order;
    QWidget* widget = Edit(&dialog, "1000");
    for (int step = 0; step < 20 && order.size() < 5; ++step) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->objectName().isEmpty()) {
            order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1000", "1018", "1002", "1001", "1004"}));
}

}  // namespace
