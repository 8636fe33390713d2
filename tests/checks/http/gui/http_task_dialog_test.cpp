/*
 * Drives the HTTP task dialog and its send-options dialog through their widgets, found by object
 * name, to check what the URL edit accepts, what OK stores and which limits raise a message box.
 * Each test shows a dialog with ShowActive, fills its edits, then clicks OK ("1") or Cancel ("2")
 * and reads the result back from the dialog's public members or from the record RunHttpTaskDialog
 * fills. Message boxes and nested modal dialogs would block the test, so each is answered by a
 * callback registered beforehand with AnswerNextMessageBox or AnswerNextModal. That registration
 * must come before the click or call that opens the box.
 */
#include "checks/http/HttpTaskRecord.h"
#include "checks/http/gui/HttpOptionsDialog.h"
#include "checks/http/gui/HttpTaskDialog.h"
#include "common/credential.h"
#include "modulekit/module_gui.h"
#include "tests/support/gui/gui_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::AnswerNextModal;
using testing_support::SeenMessageBox;

// Edit, Button and Box look a child up by its numeric object name; findChild gives null when no
// child of that type has the name, and the tests dereference the result unchecked.
QLineEdit* Edit(QWidget* dialog, const char* id) {
    return dialog->findChild<QLineEdit*>(QLatin1String(id));
}
QPushButton* Button(QWidget* dialog, const char* id) {
    return dialog->findChild<QPushButton*>(QLatin1String(id));
}
QCheckBox* Box(QWidget* dialog, const char* id) {
    return dialog->findChild<QCheckBox*>(QLatin1String(id));
}

// Lets every pending answer of AnswerNextModal run out, so none outlives its test.
void DrainAnswers() {
    // Each processEvents call handles only the events pending at that moment, so it is repeated
    // instead of being called once.
    for (int i = 0; i < 2100; ++i) {
        QApplication::processEvents();
    }
}

// A record as an existing task holds it: the port 8443 agrees with the port in the URL, POST is on
// and a login is set, so every field the dialogs show has a value to round-trip.
CHttpTaskRecord StoredRecord() {
    CHttpTaskRecord record;
    record.m_taskName = "web";
    record.m_enableTask = 1;
    record.m_server = "www.example.jp";
    record.m_interval = 10;
    record.m_port = 8443;
    record.m_retryCount = 4;
    record.m_timeOut = 20;
    // The three flags combine to 14.
    record.m_troubleAction = 2 | 4 | 8;
    record.m_url = "https://www.example.jp:8443/status?x=1";
    record.m_usePost = 1;
    record.m_postOption = "a=1&b=2";
    record.m_userId = "operator";
    record.m_password = "secret";
    return record;
}

// isNewTask false opens the dialog on an existing task, as the round-trip test needs.
ModuleGuiRequest Request(bool isNewTask) {
    ModuleGuiRequest request;
    request.isNewTask = isNewTask;
    request.taskName = "web";
    return request;
}

// One row per URL. For rows with okEnabled false, the server, port and stored fields are never
// read, because the loop skips to the next row before clicking OK.
struct UrlCase {
    const char* name;
    QString typed;
    bool okEnabled;
    const char* server;
    std::uint32_t port;
    const char* stored;
};

// The scheme decides the default port (http 80, https 443) unless the URL names one. A host is
// required, and so is a port no higher than 65535. Only http and https enable OK.
TEST(HttpTaskDialog, UrlDecidesOkServerAndPort) {
    const UrlCase cases[] = {
        {"host only", "http://www.example.jp", true, "www.example.jp", 80, "http://www.example.jp"},
        {"https default port", "https://secure.example.jp/a", true, "secure.example.jp", 443,
         "https://secure.example.jp/a"},
        {"explicit port", "http://h.example:8080/x?y#z", true, "h.example", 8080,
         "http://h.example:8080/x?y#z"},
        {"blanks are removed", " http://h .example/ a ", true, "h.example", 80,
         "http://h.example/a"},
        {"ftp never", "ftp://h.example/", false, "", 0, ""},
        {"scheme alone has no host", "http://", false, "", 0, ""},
        {"empty host with a path", "http:///index.html", false, "", 0, ""},
        {"port out of range", "http://h:70000/", false, "", 0, ""},
        {"no scheme", "www.example.jp", false, "", 0, ""},
    };
    for (const UrlCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh dialog per row, so nothing typed in one row carries into the next.
        CHttpTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        QPushButton* ok = Button(&dialog, "1");
        // setText emits the same text-change signal as typing, so OK's state can be checked right
        // after it.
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

TEST(HttpTaskDialog, NewTaskStartsWithTheSchemeAloneAndOkDisabled) {
    CHttpTaskDialog dialog;
    dialog.m_taskName = "web";
    testing_support::ShowActive(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("web のﾌﾟﾛﾊﾟﾃｨｰ"));
    EXPECT_EQ(Edit(&dialog, "1019")->text(), QStringLiteral("http://"));
    EXPECT_EQ(Edit(&dialog, "1003")->text(), QStringLiteral("30"));
    EXPECT_EQ(Edit(&dialog, "1002")->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, "1019"));
    EXPECT_FALSE(Button(&dialog, "1")->isEnabled());
    EXPECT_TRUE(testing_support::SaveScreenshot(&dialog, "http_task_dialog.png"));
}

TEST(HttpTaskDialog, TypingChecksTheUrlOnlyAndNeverShowsAMessage) {
    CHttpTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    // Time-out or retry limits are enforced only when OK is clicked.
    Edit(&dialog, "1001")->setText(QStringLiteral("0"));  // refused, but only by OK
    QLineEdit* url = Edit(&dialog, "1019");
    url->setFocus();
    url->setText(QStringLiteral("http://h"));
    SeenMessageBox seen;
    // Armed before the key is sent, so any box raised while typing would be caught and recorded
    // instead of blocking.
    AnswerNextMessageBox(&seen);
    testing_support::SendKey(url, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // Lets the armed answer expire before seen.shown is read.
    DrainAnswers();
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(url->text(), QStringLiteral("http://hx"));
    EXPECT_TRUE(Button(&dialog, "1")->isEnabled());
    // m_server follows the URL while it is typed, without OK being clicked.
    EXPECT_EQ(dialog.m_server, "hx");
}

TEST(HttpTaskDialog, LeavingTheUrlShowsItWithoutBlanks) {
    CHttpTaskDialog dialog;
    testing_support::ShowActive(&dialog);
    QLineEdit* url = Edit(&dialog, "1019");
    url->setFocus();
    url->setText(QStringLiteral("http://a b/"));
    EXPECT_EQ(url->text(), QStringLiteral("http://a b/"));
    // Blanks are removed from the edit only when it loses focus; processEvents delivers that focus
    // change.
    Edit(&dialog, "1003")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(url->text(), QStringLiteral("http://ab/"));
}

// Each row first sets a valid URL so that only the row's own field is at fault. The values sit one
// step outside each end of the ranges: time-out 1 to 60 and retries 2 to 9. The URL row is 9 + 252
// = 261 characters, one above its bound of 260.
TEST(HttpTaskDialog, LimitsAreRefusedWithTheirMessages) {
    struct Row {
        const char* name;
        const char* id;
        QString text;
        const char* message;
    } const rows[] = {
        {"time-out 0", "1003", "0", "1 から 60 までの整数を入力してください。"},
        {"time-out 61", "1003", "61", "1 から 60 までの整数を入力してください。"},
        {"retries 1", "1002", "1", "2 から 9 までの整数を入力してください。"},
        {"retries 10", "1002", "10", "2 から 9 までの整数を入力してください。"},
        {"URL of 261 characters", "1019", "http://h/" + QString(252, QChar(0x3042)),
         "260 文字以内で入力してください。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CHttpTaskDialog dialog;
        testing_support::ShowActive(&dialog);
        Edit(&dialog, "1019")->setText(QStringLiteral("http://h/"));
        QLineEdit* edit = Edit(&dialog, row.id);
        edit->setText(row.text);
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text.toStdString(), row.message);
        // A refused value leaves the dialog open and moves focus to the edit that holds the value.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), edit);
    }
}

TEST(HttpTaskDialog, EditShowsTheRecordAndOkGivesItBackUnchanged) {
    const CHttpTaskRecord stored = StoredRecord();
    CHttpTaskRecord record = stored;
    // RunHttpTaskDialog opens the dialog modally and returns only when it closes. The checks and
    // the OK click therefore have to run inside this callback, which must be registered before the
    // call.
    AnswerNextModal("CHttpTaskDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1019")->text(),
                  QStringLiteral("https://www.example.jp:8443/status?x=1"));
        EXPECT_EQ(Edit(modal, "1003")->text(), QStringLiteral("20"));
        EXPECT_EQ(Edit(modal, "1002")->text(), QStringLiteral("4"));
        EXPECT_TRUE(Button(modal, "1")->isEnabled());
        Button(modal, "1")->click();
    });
    // OK must write back every field it loaded, so the record comes back equal to the stored one
    // field for field.
    EXPECT_EQ(RunHttpTaskDialog(Request(false), record), kGuiAccepted);
    EXPECT_EQ(record.m_url, stored.m_url);
    EXPECT_EQ(record.m_server, stored.m_server);
    EXPECT_EQ(record.m_port, stored.m_port);
    EXPECT_EQ(record.m_timeOut, stored.m_timeOut);
    EXPECT_EQ(record.m_retryCount, stored.m_retryCount);
    EXPECT_EQ(record.m_interval, stored.m_interval);
    EXPECT_EQ(record.m_troubleAction, stored.m_troubleAction);
    EXPECT_EQ(record.m_usePost, 1);
    EXPECT_EQ(record.m_postOption, stored.m_postOption);
    EXPECT_EQ(record.m_userId, stored.m_userId);
    EXPECT_EQ(record.m_password, stored.m_password);
}

// OnSendOptions opens CHttpOptionsDialog modally on the task dialog's POST flag, parameters and
// login, and copies the values back only when OK is clicked. Three rounds on the same dialog: tick
// POST, untick it, then cancel.
TEST(HttpTaskDialog, OptionsRoundTrip) {
    CHttpTaskDialog dialog;
    dialog.m_usePost = false;
    // The parameters are shown only while POST is ticked, so "earlier=1" does not appear in the
    // first round.
    dialog.m_postOption = "earlier=1";
    // Opened with POST unticked: the parameters start empty and disabled.
    AnswerNextModal("CHttpOptionsDialog", [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"));
        EXPECT_EQ(Edit(modal, "1026")->text(), QString());
        EXPECT_FALSE(Edit(modal, "1026")->isEnabled());
        EXPECT_FALSE(modal->findChild<QLabel*>(QStringLiteral("1025"))->isEnabled());
        EXPECT_EQ(Edit(modal, "1024")->echoMode(), QLineEdit::Password);
        // Box 1003 is the POST tick; ticking it enables the parameter edit (1026) and its label
        // (1025).
        Box(modal, "1003")->click();
        EXPECT_TRUE(Edit(modal, "1026")->isEnabled());
        Edit(modal, "1026")->setText(QStringLiteral("q=2"));
        Edit(modal, "1023")->setText(QStringLiteral("me"));
        Edit(modal, "1024")->setText(QStringLiteral("pw"));
        Button(modal, "1")->click();
    });
    // Blocks until the callback's click closes the modal.
    dialog.OnSendOptions();
    EXPECT_TRUE(dialog.m_usePost);
    EXPECT_EQ(dialog.m_postOption, "q=2");
    EXPECT_EQ(dialog.m_userId, "me");
    EXPECT_EQ(dialog.m_password, "pw");

    // Unticking keeps the earlier parameters in the task dialog.
    AnswerNextModal("CHttpOptionsDialog", [](QWidget* modal) {
        EXPECT_EQ(Edit(modal, "1026")->text(), QStringLiteral("q=2"));
        Box(modal, "1003")->click();
        // While POST is unticked, text typed into the parameters is dropped and the previous "q=2"
        // is kept.
        Edit(modal, "1026")->setText(QStringLiteral("ignored"));
        Button(modal, "1")->click();
    });
    dialog.OnSendOptions();
    EXPECT_FALSE(dialog.m_usePost);
    EXPECT_EQ(dialog.m_postOption, "q=2");

    // Cancel changes nothing.
    AnswerNextModal("CHttpOptionsDialog", [](QWidget* modal) {
        Edit(modal, "1023")->setText(QStringLiteral("other"));
        Button(modal, "2")->click();
    });
    dialog.OnSendOptions();
    EXPECT_EQ(dialog.m_userId, "me");
}

// 121 characters, one above the bound of 120 for the login edit. The dialog stays open.
TEST(HttpOptionsDialog, TooLongLoginIsRefused) {
    CHttpOptionsDialog dialog;
    testing_support::ShowActive(&dialog);
    Edit(&dialog, "1023")->setText(QString(121, QChar('u')));
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    Button(&dialog, "1")->click();
    EXPECT_EQ(seen.text, QStringLiteral("120 文字以内で入力してください。"));
    EXPECT_TRUE(dialog.isVisible());
}

struct UnsendableLoginCase {
    const char* name;
    std::string user;
    std::string password;
    const char* focus;  // the edit that holds the refused value
};

// The values are set on the members before the dialog is shown, as a stored task loads them,
// instead of being typed. OK refuses any login holding a CR, an LF or a NUL, shows
// kUnsendableCredentialText, and focuses the edit that holds the value.
TEST(HttpOptionsDialog, LoginHoldingALineBreakOrNulIsRefusedAtOk) {
    const UnsendableLoginCase cases[] = {
        {"user name that would add a header", "a\"\r\nX-Injected: yes", "pw", "1023"},
        {"LF in the user name", "a\nb", "pw", "1023"},
        {"CR in the password", "me", "p\rw", "1024"},
        {"NUL in the password", "me", std::string("p\0w", 3), "1024"},
    };
    for (const UnsendableLoginCase& row : cases) {
        SCOPED_TRACE(row.name);
        // As a stored task brings them in.
        CHttpOptionsDialog dialog;
        dialog.m_userId = row.user;
        dialog.m_password = row.password;
        testing_support::ShowActive(&dialog);
        SeenMessageBox seen;
        AnswerNextMessageBox(&seen);
        Button(&dialog, "1")->click();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text.toStdString(), kUnsendableCredentialText);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, row.focus));
    }
}

// The same dialog is used twice. A typed CR LF is refused, and a double quote on its own passes:
// OK then closes the dialog and stores the quote unchanged.
TEST(HttpOptionsDialog, TypedLineBreakIsRefusedAndAQuoteIsNot) {
    CHttpOptionsDialog dialog;
    testing_support::ShowActive(&dialog);
    Edit(&dialog, "1023")->setText(QStringLiteral("a\"b\r\nX-Injected: yes"));
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    Button(&dialog, "1")->click();
    EXPECT_EQ(seen.text.toStdString(), kUnsendableCredentialText);
    EXPECT_TRUE(dialog.isVisible());

    // No answer is armed here, since this value must pass.
    Edit(&dialog, "1023")->setText(QStringLiteral("a\"b"));
    Button(&dialog, "1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_userId, "a\"b");
}

}  // namespace
