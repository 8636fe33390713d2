/*
 * Drives the FTP task dialog and its options dialog through real Qt widgets, found by numeric
 * object names. Editing the URL decides whether OK is enabled and what server, port and stored URL
 * come out. A new task shows defaults, the upload and delete check boxes interlock, and bad retry
 * counts or logins are refused with a message box while the dialog stays open. Modal dialogs and
 * message boxes are answered by callbacks registered before the click that opens them, because the
 * opening call blocks. The last test runs RunFtpTaskDialog on a CFtpTaskRecord and checks what is
 * copied back.
 */
#include "checks/ftp/FtpTaskRecord.h"
#include "checks/ftp/gui/FtpOptionsDialog.h"
#include "checks/ftp/gui/FtpTaskDialog.h"
#include "common/credential.h"
#include "modulekit/module_gui.h"
#include "tests/support/gui/gui_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// findChild returns nullptr when no child of that type has the name, which lets a test prove a
// field is not there at all.
QLineEdit* Edit(QWidget* dialog, const char* id) {
    return dialog->findChild<QLineEdit*>(QLatin1String(id));
}
QPushButton* Button(QWidget* dialog, const char* id) {
    return dialog->findChild<QPushButton*>(QLatin1String(id));
}
QCheckBox* Box(QWidget* dialog, const char* id) {
    return dialog->findChild<QCheckBox*>(QLatin1String(id));
}

ModuleGuiRequest Request(bool isNewTask) {
    ModuleGuiRequest request;
    request.isNewTask = isNewTask;
    request.taskName = "files";
    return request;
}

// server, port and stored are checked only for rows whose okEnabled is true. stored is the
// dialog's m_url after OK, which can differ from typed.
struct UrlCase {
    const char* name;
    QString typed;
    bool okEnabled;
    const char* server;
    std::uint32_t port;
    const char* stored;
};

TEST(FtpTaskDialog, UrlNamingAFileDecidesOkServerAndPort) {
    const UrlCase cases[] = {
        {"file, no port", "ftp://ftp.example.jp/pub/a.zip", true, "ftp.example.jp", 21,
         "ftp://ftp.example.jp/pub/a.zip"},
        {"port 2121", "ftp://h.example:2121/a.zip", true, "h.example", 2121,
         "ftp://h.example:2121/a.zip"},
        {"blanks are removed", " ftp://h .example/ a.zip ", true, "h.example", 21,
         "ftp://h.example/a.zip"},
        {"folder", "ftp://h.example/pub/", false, "", 0, ""},
        {"folder with a query", "ftp://h.example/pub/?x", false, "", 0, ""},
        {"no path but a query", "ftp://h.example?x.txt", false, "", 0, ""},
        {"no path", "ftp://h.example", false, "", 0, ""},
        {"scheme alone", "ftp://", false, "", 0, ""},
        {"http never", "http://h.example/a.zip", false, "", 0, ""},
    };
    // A fresh dialog per row, so no state from an earlier URL carries over.
    for (const UrlCase& row : cases) {
        SCOPED_TRACE(row.name);
        CFtpTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        QPushButton* ok = Button(&dialog, "1");
        // setText alone fires the dialog's change handling, so OK's state is checked without any
        // key press.
        Edit(&dialog, "1019")->setText(row.typed);
        EXPECT_EQ(Edit(&dialog, "1019")->text(), row.typed) << "the edit keeps what was typed";
        EXPECT_EQ(ok->isEnabled(), row.okEnabled);
        if (!row.okEnabled) {
            continue;
        }
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_server, row.server);
        EXPECT_EQ(dialog.m_port, row.port);
        EXPECT_EQ(dialog.m_url, row.stored);
    }
}

TEST(FtpTaskDialog, FolderKeepsOkDisabledUntilAFileNameIsAdded) {
    CFtpTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    QLineEdit* url = Edit(&dialog, "1019");
    url->setFocus();
    url->setText(QStringLiteral("ftp://h/pub/"));
    EXPECT_FALSE(Button(&dialog, "1")->isEnabled());
    testing_support::SendKey(url, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(Button(&dialog, "1")->isEnabled());
    // Server and port are filled in from the URL as it is typed, before OK is ever clicked.
    EXPECT_EQ(dialog.m_server, "h");
    EXPECT_EQ(dialog.m_port, 21u);
}

TEST(FtpTaskDialog, NewTaskStartsWithTheSchemeAloneAnAnonymousLoginAndOkDisabled) {
    CFtpTaskDialog dialog;
    dialog.m_taskName = "files";
    testing_support::ShowActive(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("files のﾌﾟﾛﾊﾟﾃｨｰ"));
    EXPECT_EQ(Edit(&dialog, "1019")->text(), QStringLiteral("ftp://"));
    EXPECT_EQ(Edit(&dialog, "1002")->text(), QStringLiteral("2"));
    EXPECT_EQ(Edit(&dialog, "1001")->text(), QStringLiteral("3"));
    // The edit holding "2" is the retry count, and the last test shows a record's 4 there; no edit
    // named "1003" exists in this dialog.
    EXPECT_EQ(Edit(&dialog, "1003"), nullptr) << "no time-out field";
    EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, "1019"));
    EXPECT_FALSE(Button(&dialog, "1")->isEnabled());
    EXPECT_TRUE(testing_support::SaveScreenshot(&dialog, "ftp_task_dialog.png"));
    // Registered before the click on "1022", because that click blocks until the options dialog
    // closes; the callback ends it with button "2".
    AnswerNextModal("CFtpOptionsDialog", [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"));
        EXPECT_EQ(Edit(modal, "1023")->text(), QStringLiteral("anonymous"));
        EXPECT_EQ(Edit(modal, "1024")->text(), QStringLiteral("Duvodo@"));
        EXPECT_EQ(Edit(modal, "1024")->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(Box(modal, "1001")->isChecked());
        EXPECT_FALSE(Box(modal, "1002")->isChecked());
        // The delete-test box stays disabled while the upload-test box is unticked.
        EXPECT_FALSE(Box(modal, "1002")->isEnabled());
        EXPECT_FALSE(Box(modal, "1003")->isChecked());
        EXPECT_TRUE(testing_support::SaveScreenshot(modal, "ftp_options_dialog.png"));
        Button(modal, "2")->click();
    });
    Button(&dialog, "1022")->click();
}

TEST(FtpOptionsDialog, UploadTestTicksAndEnablesTheDeleteTest) {
    CFtpOptionsDialog dialog;
    testing_support::ShowActive(&dialog);
    QCheckBox* put = Box(&dialog, "1001");
    QCheckBox* del = Box(&dialog, "1002");
    // Ticking the upload test also ticks and enables the delete test. Re-ticking it below ticks
    // delete again, so the later del click leaves m_delTest false.
    put->click();
    EXPECT_TRUE(put->isChecked());
    EXPECT_TRUE(del->isChecked());
    EXPECT_TRUE(del->isEnabled());
    del->click();  // the delete test can be unticked alone
    EXPECT_FALSE(del->isChecked());
    EXPECT_TRUE(put->isChecked());
    del->click();
    put->click();  // unticking the upload test clears and disables it
    EXPECT_FALSE(del->isChecked());
    EXPECT_FALSE(del->isEnabled());
    put->click();
    del->click();
    // Box "1003" maps to m_usePassive, matching the last test, where a record with m_usePassive 1
    // shows it ticked.
    Box(&dialog, "1003")->click();
    Button(&dialog, "1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_putTest);
    EXPECT_FALSE(dialog.m_delTest);
    EXPECT_TRUE(dialog.m_usePassive);
}

TEST(FtpOptionsDialog, TooLongLoginIsRefused) {
    for (const char* id : {"1023", "1024"}) {
        SCOPED_TRACE(id);
        CFtpOptionsDialog dialog;
        testing_support::ShowActive(&dialog);
        // 121 characters is one over the 120 limit the message names; each of the two edits is
        // checked alone.
        Edit(&dialog, id)->setText(QString(121, QChar('u')));
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_EQ(seen.text, QStringLiteral("120 文字以内で入力してください。"));
        EXPECT_TRUE(dialog.isVisible());
    }
}

struct LoginCase {
    const char* name;
    const char* edit;  // the edit that holds the text and gets the focus
    std::string userId;
    std::string password;
};

// A login read from a damaged task can hold what no edit lets the user type.
TEST(FtpOptionsDialog, LoginThatCannotBeSentIsRefusedAtOk) {
    const LoginCase cases[] = {
        {"user with a line break", "1023", "bob\r\nDELE /important", "pw"},
        {"password with a line break", "1024", "bob", "pw\r\nRMD /x"},
        {"user with a line feed", "1023", "bob\nDELE /important", "pw"},
        {"password with a NUL", "1024", "bob", std::string("pw\0x", 4)},
    };
    for (const LoginCase& row : cases) {
        SCOPED_TRACE(row.name);
        CFtpOptionsDialog dialog;
        dialog.m_userId = row.userId;
        dialog.m_password = row.password;
        testing_support::ShowActive(&dialog);
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_EQ(seen.text.toStdString(), kUnsendableCredentialText);
        EXPECT_TRUE(dialog.isVisible());
        // A result of 0 means the dialog was never accepted. Focus moves to the edit holding the
        // bad text.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, row.edit));
    }
}

TEST(FtpTaskDialog, RetryCountOutsideTwoToNineIsRefused) {
    // 1 and 10 lie just outside 2 to 9. The URL is valid, so OK is enabled and only the range
    // check can refuse.
    for (const char* retries : {"1", "10"}) {
        SCOPED_TRACE(retries);
        CFtpTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        Edit(&dialog, "1019")->setText(QStringLiteral("ftp://h/a"));
        Edit(&dialog, "1002")->setText(QString::fromLatin1(retries));
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_EQ(seen.text.toStdString(), "2 から 9 までの整数を入力してください。");
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(FtpTaskDialog, EditShowsTheRecordOptionsRoundTripAndCancelKeepsThem) {
    CFtpTaskRecord record;
    record.m_taskName = "files";
    record.m_enableTask = 1;
    record.m_server = "ftp.example.jp";
    record.m_port = 2121;
    record.m_retryCount = 4;
    record.m_interval = 10;
    record.m_url = "ftp://ftp.example.jp:2121/pub/a.zip";
    record.m_usePassive = 1;
    record.m_userId = "operator";
    record.m_password = "secret";
    // Each nested AnswerNextModal is registered before the "1022" click that opens its options
    // dialog. The first one closes with "2", and "ignored" never reaches the record, as the empty
    // user ID at the end shows.
    AnswerNextModal("CFtpTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1019")->text(),
                  QStringLiteral("ftp://ftp.example.jp:2121/pub/a.zip"));
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("4"));
        EXPECT_TRUE(Button(modal, "1")->isEnabled());
        AnswerNextModal("CFtpOptionsDialog", [](QWidget* options) {
            EXPECT_EQ(Edit(options, "1023")->text(), QStringLiteral("operator"));
            EXPECT_TRUE(Box(options, "1003")->isChecked());
            Edit(options, "1023")->setText(QStringLiteral("ignored"));
            Button(options, "2")->click();
        });
        Button(modal, "1022")->click();
        AnswerNextModal("CFtpOptionsDialog", [](QWidget* options) {
            Edit(options, "1023")->clear();
            Edit(options, "1024")->clear();
            // Ticking the upload test also ticks the delete test, which is why the record ends
            // with m_putTest and m_delTest both 1.
            Box(options, "1001")->click();
            Button(options, "1")->click();
        });
        Button(modal, "1022")->click();
        Button(modal, "1")->click();
    });
    // Fields the user never touched, such as the interval of 10, come back unchanged, while the
    // cleared login comes back empty.
    EXPECT_EQ(RunFtpTaskDialog(Request(false), record), kGuiAccepted);
    EXPECT_EQ(record.m_url, "ftp://ftp.example.jp:2121/pub/a.zip");
    EXPECT_EQ(record.m_server, "ftp.example.jp");
    EXPECT_EQ(record.m_port, 2121);
    EXPECT_EQ(record.m_retryCount, 4);
    EXPECT_EQ(record.m_interval, 10);
    EXPECT_EQ(record.m_usePassive, 1);
    EXPECT_EQ(record.m_putTest, 1);
    EXPECT_EQ(record.m_delTest, 1);
    EXPECT_EQ(record.m_userId, "");
    EXPECT_EQ(record.m_password, "");
}

}  // namespace
