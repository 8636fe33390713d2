/*
 * Drives CSmtpServerDialog modally through the GUI helpers. RunDialog arms AnswerNextModal with an
 * action, then exec blocks until that action closes the dialog, so every check runs inside the
 * action while the dialog shows. The tests cover which fields are editable or enabled, the name
 * check against the server list file in the per-test program folder, missing-input messages, and
 * the connection test against aiosmtpd or a scripted line server. Message boxes are answered
 * either once, with AnswerNextMessageBox armed just before the click that raises them, or
 * repeatedly by MessageBoxAnswerer; both record what they saw in a SeenMessageBox.
 */
#include "mail/SmtpServerInfo.h"
#include "mailsender/gui/SmtpServerDialog.h"
#include "tests/support/gui/gui_driver.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// Edit and Button look a control up by its object name through Control<T>, so a test names a field
// by the id string the dialog gives it.
QLineEdit* Edit(QWidget* dialog, const char* id) {
    return testing_support::Control<QLineEdit>(dialog, id);
}
QPushButton* Button(QWidget* dialog, const char* id) {
    return testing_support::Control<QPushButton>(dialog, id);
}

// Answers every message box that shows while it lives, however long the code before it runs
// (a connection test keeps the event loop turning for as long as it takes).
class MessageBoxAnswerer {
public:
    // Every 20 ms the timer checks the active modal widget and answers it if it is a visible
    // QMessageBox, so a box raised deep inside a nested event loop is still answered; seen is
    // captured by pointer and must outlive the answerer.
    explicit MessageBoxAnswerer(SeenMessageBox* seen) {
        QObject::connect(&m_timer, &QTimer::timeout, [seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                seen->shown = true;
                seen->text = box->text();
                seen->caption = box->windowTitle();
                // Clicking the default button, or rejecting when there is none, closes the box so
                // the code waiting on it returns and the dialog goes on.
                box->defaultButton() != nullptr ? box->defaultButton()->click() : box->reject();
            }
        });
        m_timer.start(20);
    }

private:
    // The timer is a member, so answering stops when the answerer leaves its scope, which bounds
    // it to one dialog run.
    QTimer m_timer;
};

class SmtpServerDialogTest : public ::testing::Test {
protected:
    // Runs the dialog modally; act works on it while it shows and must end it.
    int RunDialog(CSmtpServerDialog& dialog, std::function<void(QWidget*)> act) {
        // The dialog's pause after a result is set to zero before exec runs.
        dialog.m_resultPauseMs = 0;
        // The action has to be armed before exec, since exec does not return until the action has
        // ended the dialog.
        AnswerNextModal("CSmtpServerDialog", std::move(act));
        return dialog.exec();
    }

    // Each test gets its own program folder; the list file korvanet.kvs is looked for there, which
    // is why one test writes it into m_dir and another checks it stays absent.
    testing_support::TempProgramDir m_dir{};
};

TEST_F(SmtpServerDialogTest, NewServerNeedsANameAndLosesItsBlanks) {
    CSmtpServerDialog dialog;
    // The marker as the name puts the dialog in new-server mode: the name field starts empty and
    // editable, and button 1 stays disabled until it holds text.
    dialog.m_serverName = std::string(kNewServerMarker);
    const int result = RunDialog(dialog, [](QWidget* modal) {
        testing_support::ShowActive(modal);
        QLineEdit* name = Edit(modal, "1018");
        EXPECT_FALSE(name->isReadOnly());
        EXPECT_EQ(name->text(), QString());
        EXPECT_FALSE(Button(modal, "1")->isEnabled());
        name->setFocus();
        // The keys m, space and x are typed one by one; button 1 is enabled once text is present,
        // and after focus leaves the field it reads "mx" because the blank is dropped.
        testing_support::SendKey(name, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
        testing_support::SendKey(name, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        testing_support::SendKey(name, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        EXPECT_TRUE(Button(modal, "1")->isEnabled());
        Edit(modal, "1019")->setFocus();
        EXPECT_EQ(name->text(), QStringLiteral("mx"));
        Button(modal, "1")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.m_serverName, "mx");
    // No port was set on the dialog, so the accepted result carries 25.
    EXPECT_EQ(dialog.m_port, 25);
}

TEST_F(SmtpServerDialogTest, EditModeKeepsTheNameAndStartsWithOkEnabled) {
    CSmtpServerDialog dialog;
    dialog.m_serverName = "mail.example.com";
    dialog.m_useSmtpAuth = true;
    dialog.m_smtpAccount = "kv";
    dialog.m_smtpPassword = "pw";
    const int result = RunDialog(dialog, [](QWidget* modal) {
        // A real name means edit mode: the name is read-only and button 1 is enabled from the
        // start; with authentication on, field 1026 is enabled, field 1029 only after checkbox
        // 1021 is clicked, and clicking 1005 disables 1026 again.
        EXPECT_TRUE(Edit(modal, "1018")->isReadOnly());
        EXPECT_TRUE(Button(modal, "1")->isEnabled());
        EXPECT_TRUE(Edit(modal, "1026")->isEnabled());
        EXPECT_FALSE(Edit(modal, "1029")->isEnabled());
        EXPECT_FALSE(modal->findChild<QLabel*>(QStringLiteral("1001"))->isEnabled());
        testing_support::Control<QCheckBox>(modal, "1021")->click();
        EXPECT_TRUE(Edit(modal, "1029")->isEnabled());
        testing_support::Control<QCheckBox>(modal, "1005")->click();
        EXPECT_FALSE(Edit(modal, "1026")->isEnabled());
        Button(modal, "2")->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(SmtpServerDialogTest, ListedNameIsRefusedInAnyLetterCaseOnlyForANewServer) {
    // The list holds one name in mixed case, so a new server typed in lower case must still be
    // refused.
    testing_support::WriteFile(m_dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=Mail.Example.com\n");
    CSmtpServerDialog fresh;
    fresh.m_serverName = std::string(kNewServerMarker);
    SeenMessageBox seen;
    RunDialog(fresh, [&seen](QWidget* modal) {
        QLineEdit* name = Edit(modal, "1018");
        name->setText(QStringLiteral("mail.example.com"));
        // setText emits textChanged but not textEdited, so the signal is emitted by hand to run
        // the dialog's handler for user edits.
        emit name->textEdited(name->text());
        // Armed before the click, because the click shows the refusal box modally and only returns
        // after it is answered.
        AnswerNextMessageBox(&seen);
        Button(modal, "1")->click();
        // After the refusal the dialog stays open and the whole name is selected for correction.
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(name->selectedText(), QStringLiteral("mail.example.com"));
        Button(modal, "2")->click();
    });
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text.toStdString(), "既に登録済みのSMTPサーバーです。");

    // The same name as an existing entry is accepted: the list check applies only to a new server.
    CSmtpServerDialog edit;
    edit.m_serverName = "Mail.Example.com";
    EXPECT_EQ(RunDialog(edit, [](QWidget* modal) { Button(modal, "1")->click(); }),
              QDialog::Accepted);
}

TEST_F(SmtpServerDialogTest, MissingInputKeepsTheDialogOpenAndTheTestConnectsToNothing) {
    testing_support::ScriptedLineServer server;
    // This server only greets; connections() then shows whether the dialog ever dialed it.
    ASSERT_TRUE(server.Start({{testing_support::Say("220 hi\r\n")}}));
    CSmtpServerDialog dialog;
    dialog.m_serverName = "127.0.0.1";
    dialog.m_port = server.port();
    // Authentication is on with an account but no password, so both the test button and OK must
    // stop at the missing-input message without connecting.
    dialog.m_useSmtpAuth = true;
    dialog.m_smtpAccount = "kv";
    SeenMessageBox onTest;
    SeenMessageBox onOk;
    RunDialog(dialog, [&](QWidget* modal) {
        AnswerNextMessageBox(&onTest);
        Button(modal, "1008")->click();
        AnswerNextMessageBox(&onOk);
        Button(modal, "1")->click();
        EXPECT_TRUE(modal->isVisible());
        Button(modal, "2")->click();
    });
    EXPECT_EQ(onTest.text.toStdString(), "入力項目が不足しています。");
    EXPECT_EQ(onOk.text.toStdString(), "入力項目が不足しています。");
    EXPECT_EQ(onOk.caption.toStdString(), "SMTPサーバー情報");
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SmtpServerDialogTest, ConnectionTestReportsSuccessAndFailure) {
    testing_support::AiosmtpdServer smtp;
    std::string error;
    ASSERT_TRUE(smtp.Start({}, &error)) << error;
    struct Case {
        const char* name;
        int port;
        const char* message;
    };
    // One case logs in to a live aiosmtpd and succeeds; the other uses a loopback port nobody
    // listens on and must report that the host cannot be reached.
    const Case cases[] = {
        {"aiosmtpd with CRAM-MD5", smtp.port(), "接続ﾃｽﾄに成功しました。"},
        {"dead port", testing_support::FreeLoopbackPort(),
         "接続ﾃｽﾄに失敗しました。\n理由 or 応答コード：ホストに接続できません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmtpServerDialog dialog;
        dialog.m_serverName = "127.0.0.1";
        dialog.m_port = c.port;
        dialog.m_useSmtpAuth = true;
        dialog.m_smtpAccount = testing_support::AiosmtpdServer::kUser;
        dialog.m_smtpPassword = testing_support::AiosmtpdServer::kPassword;
        SeenMessageBox seen;
        // A repeating answerer is used because the result box appears while the connection test
        // still turns the event loop, after the click has started.
        MessageBoxAnswerer answerer(&seen);
        RunDialog(dialog, [](QWidget* modal) {
            Button(modal, "1008")->click();
            Button(modal, "2")->click();
        });
        EXPECT_EQ(seen.text.toStdString(), c.message);
        // A test writes nothing.
        EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "korvanet.kvs"));
    }
    // A connection test delivers no mail to the server.
    EXPECT_TRUE(smtp.Mails().empty());
}

TEST_F(SmtpServerDialogTest, WhileTheTestRunsTheWindowPaintsAndTakesNoInput) {
    using testing_support::ReadLine;
    using testing_support::Say;
    testing_support::ScriptedLineServer slow;
    // About 0.6 s before the greeting is complete.
    ASSERT_TRUE(
        slow.Start({{testing_support::Trickle("220 slow\r\n", 75), ReadLine(), Say("250 OK\r\n"),
                     ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
    CSmtpServerDialog dialog;
    dialog.m_serverName = "127.0.0.1";
    dialog.m_port = slow.port();
    SeenMessageBox seen;
    int ticks = 0;
    bool progressShown = false;
    RunDialog(dialog, [&](QWidget* modal) {
        QTimer painter;
        // The timer counts event-loop turns during the test; with a 20 ms period, more than 5
        // ticks over roughly 0.6 s shows the loop kept running.
        QObject::connect(&painter, &QTimer::timeout, [&ticks] { ++ticks; });
        painter.start(20);
        // At 200 ms the greeting is still arriving, so the progress label 1009 must be visible and
        // name the server; then Escape and a space on button 2 are sent, and both must be ignored.
        QTimer::singleShot(200, modal, [&progressShown, modal] {
            auto* progress = modal->findChild<QLabel*>(QStringLiteral("1009"));
            progressShown = progress != nullptr && progress->isVisible() &&
                            progress->text().startsWith(QStringLiteral("SMTPｻｰﾊﾞｰ127.0.0.1"));
            testing_support::SendKey(modal, Qt::Key_Escape);
            testing_support::SendKey(Button(modal, "2"), Qt::Key_Space, Qt::NoModifier,
                                     QStringLiteral(" "));
        });
        MessageBoxAnswerer answerer(&seen);
        // The click returns only when the test ends, so the dialog still being visible here proves
        // the keys sent meanwhile closed nothing.
        Button(modal, "1008")->click();
        EXPECT_TRUE(modal->isVisible()) << "input during the test was taken";
        painter.stop();
        Button(modal, "2")->click();
    });
    EXPECT_TRUE(progressShown);
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(seen.text.toStdString(), "接続ﾃｽﾄに成功しました。");
}

}  // namespace
