// The SMTP and POP3 task dialogs offscreen: what they share, run for each, and the SMTP
// authentication switch.

#include "checks/pop3/Pop3TaskRecord.h"
#include "checks/pop3/gui/Pop3TaskDialog.h"
#include "checks/smtp/SmtpTaskRecord.h"
#include "checks/smtp/gui/SmtpTaskDialog.h"
#include "modulekit/module_gui.h"
#include "tests/support/gui/gui_driver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::Control;
using testing_support::SeenMessageBox;

// Traits that plug the SMTP dialog into the typed tests: its record and dialog types, the class
// name a waiting modal is recognized by, the port a new task shows, and how to make its credential
// fields usable.
struct SmtpKind {
    using Record = CSmtpTaskRecord;
    using Dialog = CSmtpTaskDialog;
    static constexpr const char* kClass = "CSmtpTaskDialog";
    static constexpr int kPort = 25;
    // Runs the dialog the way the module does, blocking until it closes and returning kGuiAccepted
    // when control "1" closed it.
    static int Run(const ModuleGuiRequest& request, Record& record) {
        return RunSmtpTaskDialog(request, record);
    }
    // Makes the dialog use its credentials.
    static void UseCredentials(QWidget* dialog) {
        QCheckBox* box = Control<QCheckBox>(dialog, "1020");
        if (!box->isChecked()) {
            box->click();
        }
    }
    // Without this the stored SMTP record would not use its login, and the switch test shows that
    // saving unticked empties the account and password that the edit test expects back.
    static void SetUsed(Record& record) { record.m_useSmtpAuth = 1; }
};

// POP3 has no switch and its credential fields are always enabled, so both hooks do nothing.
struct Pop3Kind {
    using Record = CPop3TaskRecord;
    using Dialog = CPop3TaskDialog;
    static constexpr const char* kClass = "CPop3TaskDialog";
    static constexpr int kPort = 110;
    static int Run(const ModuleGuiRequest& request, Record& record) {
        return RunPop3TaskDialog(request, record);
    }
    static void UseCredentials(QWidget*) {}
    static void SetUsed(Record&) {}
};

// Each test here runs once for each of the two kinds.
template <class Kind>
class MailTaskDialog : public ::testing::Test {
protected:
    // isNewTask decides whether the dialog starts from the defaults or from the record passed in.
    static ModuleGuiRequest Request(bool isNewTask) {
        ModuleGuiRequest request;
        request.isNewTask = isNewTask;
        request.taskName = "mail";
        return request;
    }
    // Every value differs from a new-task default (localhost, kPort, interval 3, retries 2, action
    // 14), so a dialog that mixed up the two would be caught; 2 | 8 gives 10.
    static typename Kind::Record Stored() {
        typename Kind::Record record;
        record.m_taskName = "mail";
        record.m_enableTask = 1;
        record.m_server = "mail.example.jp";
        record.m_port = 587;
        record.m_interval = 10;
        record.m_retryCount = 4;
        record.m_troubleAction = 2 | 8;
        record.m_account = "tim";
        record.m_password = "pa ss";
        Kind::SetUsed(record);
        return record;
    }
};

using Kinds = ::testing::Types<SmtpKind, Pop3Kind>;
TYPED_TEST_SUITE(MailTaskDialog, Kinds);

// The record passed in is full of stored values, yet a new task must show and return the defaults,
// keeping only the typed credentials.
TYPED_TEST(MailTaskDialog, NewTaskStartsFromTheDefaultsAndKeepsTheTypedCredentials) {
    typename TypeParam::Record record = this->Stored();
    // The handler is registered before Run, because Run shows the dialog modally and does not
    // return until the handler clicks OK.
    AnswerNextModal(TypeParam::kClass, [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("mail のﾌﾟﾛﾊﾟﾃｨｰ"));
        EXPECT_EQ(Control<QLineEdit>(modal, "1000")->text(), QStringLiteral("localhost"));
        EXPECT_EQ(Control<QLineEdit>(modal, "1018")->text(), QString::number(TypeParam::kPort));
        EXPECT_EQ(Control<QLineEdit>(modal, "1027")->echoMode(), QLineEdit::Password);
        // Comes before typing, so on SMTP the account and password fields are enabled when they
        // get their text.
        TypeParam::UseCredentials(modal);
        Control<QLineEdit>(modal, "1025")->setText(QStringLiteral("box"));
        Control<QLineEdit>(modal, "1027")->setText(QStringLiteral("secret"));
        EXPECT_TRUE(testing_support::SaveScreenshot(
            modal, QString::fromLatin1(TypeParam::kClass) + QStringLiteral(".png")));
        Control<QPushButton>(modal, "1")->click();
    });
    // Reaching this line at all means the handler's OK click closed the dialog.
    EXPECT_EQ(TypeParam::Run(this->Request(true), record), kGuiAccepted);
    EXPECT_EQ(record.m_server, "localhost");
    EXPECT_EQ(record.m_port, TypeParam::kPort);
    // These three, with the action below, are the new-task defaults, and they differ from
    // Stored()'s 4, 10 and 10.
    EXPECT_EQ(record.m_retryCount, 2);
    EXPECT_EQ(record.m_interval, 3);
    EXPECT_EQ(record.m_troubleAction, 14);
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_account, "box");
    EXPECT_EQ(record.m_password, "secret");
}

// Each row leaves the account, the password or both empty, and each must produce the same warning.
TYPED_TEST(MailTaskDialog, MissingCredentialKeepsTheDialogOpenWithTheMessage) {
    const struct {
        const char* name;
        const char* account;
        const char* password;
    } rows[] = {{"no account", "", "secret"}, {"no password", "box", ""}, {"neither", "", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The dialog is built directly instead of through Run, so the test can still inspect it
        // after the refusal while it stays open.
        typename TypeParam::Dialog dialog;
        dialog.m_taskName = "mail";
        testing_support::ShowActive(&dialog);
        TypeParam::UseCredentials(&dialog);
        Control<QLineEdit>(&dialog, "1025")->setText(QString::fromUtf8(row.account));
        Control<QLineEdit>(&dialog, "1027")->setText(QString::fromUtf8(row.password));
        // The message box is answered and recorded automatically; it must be armed before the
        // click that raises it, or the click would block.
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Control<QPushButton>(&dialog, "1")->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, QStringLiteral("入力項目が不足しています。"));
        // The caption is the task name followed by the same suffix as the window title seen in the
        // first test.
        EXPECT_EQ(seen.caption, QStringLiteral("mail のﾌﾟﾛﾊﾟﾃｨｰ"));
        EXPECT_EQ(seen.icon, static_cast<int>(QMessageBox::Warning));
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        // The refusal keeps what was typed instead of clearing the field.
        EXPECT_EQ(Control<QLineEdit>(&dialog, "1025")->text(), QString::fromUtf8(row.account));
        // Completed, the same dialog closes with OK.
        Control<QLineEdit>(&dialog, "1025")->setText(QStringLiteral("box"));
        Control<QLineEdit>(&dialog, "1027")->setText(QStringLiteral("secret"));
        Control<QPushButton>(&dialog, "1")->click();
        // The same dialog accepts once both fields are filled, so the refusal left no state behind
        // that blocks a later OK.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// Editing shows each stored value, and OK without changes must write back exactly what was loaded.
TYPED_TEST(MailTaskDialog, EditShowsTheRecordAndOkGivesItBackUnchanged) {
    const typename TypeParam::Record stored = this->Stored();
    typename TypeParam::Record record = stored;
    AnswerNextModal(TypeParam::kClass, [](QWidget* modal) {
        EXPECT_EQ(Control<QLineEdit>(modal, "1000")->text(), QStringLiteral("mail.example.jp"));
        EXPECT_EQ(Control<QLineEdit>(modal, "1018")->text(), QStringLiteral("587"));
        EXPECT_EQ(Control<QLineEdit>(modal, "1025")->text(), QStringLiteral("tim"));
        EXPECT_EQ(Control<QLineEdit>(modal, "1027")->text(), QStringLiteral("pa ss"));
        // On SMTP this holds only because Stored() ticked the switch through SetUsed.
        EXPECT_TRUE(Control<QLineEdit>(modal, "1025")->isEnabled());
        Control<QPushButton>(modal, "1")->click();
    });
    EXPECT_EQ(TypeParam::Run(this->Request(false), record), kGuiAccepted);
    EXPECT_EQ(record.m_server, stored.m_server);
    EXPECT_EQ(record.m_port, stored.m_port);
    EXPECT_EQ(record.m_interval, stored.m_interval);
    EXPECT_EQ(record.m_retryCount, stored.m_retryCount);
    EXPECT_EQ(record.m_troubleAction, stored.m_troubleAction);
    EXPECT_EQ(record.m_account, stored.m_account);
    EXPECT_EQ(record.m_password, stored.m_password);
}

// Each row goes one past a limit: 121 characters against 120, port 65536 against 0 to 65535, and
// 10 retries against 2 to 9.
TYPED_TEST(MailTaskDialog, LimitsAreEnforcedWithTheirMessages) {
    const struct {
        const char* name;
        const char* id;
        QString text;
        const char* message;
    } rows[] = {
        {"account of 121 characters", "1025", QString(121, QChar('a')),
         "120 文字以内で入力してください。"},
        {"password of 121 characters", "1027", QString(121, QChar('a')),
         "120 文字以内で入力してください。"},
        {"port 65536", "1018", QStringLiteral("65536"),
         "0 から 65535 までの整数を入力してください。"},
        {"retries 10", "1002", QStringLiteral("10"), "2 から 9 までの整数を入力してください。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Dialog dialog;
        testing_support::ShowActive(&dialog);
        TypeParam::UseCredentials(&dialog);
        // Both credentials are filled first so the missing-credential warning cannot be the
        // message seen; a credential row then overwrites one of them with its 121 characters.
        Control<QLineEdit>(&dialog, "1025")->setText(QStringLiteral("box"));
        Control<QLineEdit>(&dialog, "1027")->setText(QStringLiteral("secret"));
        Control<QLineEdit>(&dialog, row.id)->setText(row.text);
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Control<QPushButton>(&dialog, "1")->click();
        // Compared as std::string so the UTF-8 literal in the row can be used directly.
        EXPECT_EQ(seen.text.toStdString(), row.message);
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Starts from a record that uses SMTP authentication with both credentials set.
TEST(SmtpTaskDialog, TheSwitchEnablesTheCredentialsAndUntickedEmptiesThem) {
    CSmtpTaskRecord record;
    record.m_taskName = "mail";
    record.m_server = "mail.example.jp";
    record.m_retryCount = 2;
    record.m_useSmtpAuth = 1;
    record.m_account = "tim";
    record.m_password = "secret";
    ModuleGuiRequest request;
    request.isNewTask = false;
    request.taskName = "mail";
    AnswerNextModal("CSmtpTaskDialog", [](QWidget* modal) {
        QCheckBox* box = Control<QCheckBox>(modal, "1020");
        EXPECT_EQ(box->text(), QStringLiteral("SMTP 認証を使用する。(&M)"));
        EXPECT_TRUE(box->isChecked());
        // Two labels and two fields: the POP3 test shows that 1003 and 1019 are the account and
        // password labels.
        const char* const credentials[] = {"1003", "1025", "1019", "1027"};
        for (const char* id : credentials) {
            EXPECT_TRUE(Control<QWidget>(modal, id)->isEnabled()) << id;
        }
        // One click unticks the switch and disables all four controls together.
        box->click();
        for (const char* id : credentials) {
            EXPECT_FALSE(Control<QWidget>(modal, id)->isEnabled()) << id;
        }
        Control<QPushButton>(modal, "1")->click();
    });
    EXPECT_EQ(RunSmtpTaskDialog(request, record), kGuiAccepted);
    // Unticked, OK also empties the stored account and password instead of only disabling their
    // fields.
    EXPECT_EQ(record.m_useSmtpAuth, 0);
    EXPECT_EQ(record.m_account, "");
    EXPECT_EQ(record.m_password, "");
}

TEST(Pop3TaskDialog, HasNoSwitchAndTheCredentialsAreAlwaysEnabled) {
    CPop3TaskDialog dialog;
    testing_support::ShowActive(&dialog);
    // Control returns nullptr for an id the dialog does not have.
    EXPECT_EQ(Control<QCheckBox>(&dialog, "1020"), nullptr);
    for (const char* id : {"1003", "1025", "1019", "1027"}) {
        EXPECT_TRUE(Control<QWidget>(&dialog, id)->isEnabled()) << id;
    }
    // The labels carry the &U and &L accelerators that the end-to-end test reaches with alt+u and
    // alt+l.
    EXPECT_EQ(Control<QLabel>(&dialog, "1003")->text(), QStringLiteral("アカウント(&U)"));
    EXPECT_EQ(Control<QLabel>(&dialog, "1019")->text(), QStringLiteral("パスワード(&L)"));
}

}  // namespace
