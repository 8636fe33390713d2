// The settings sheet: its tabs, the backup that lets Cancel undo every shown page, and each
// page's load and save with the exact bytes of its file or settings value.

#include "common/registry_access.h"
#include "console/AlarmSetupPage.h"
#include "console/ExtProgramSetupPage.h"
#include "console/MailBodySetupPage.h"
#include "console/MailSetupPage.h"
#include "console/PropSheet.h"
#include "console/SelectAllEdit.h"
#include "console/SmtpSetupPage.h"
#include "console/core/smtp_server_list.h"
#include "modulekit/gui/RecipientListEdit.h"
#include "platform/profile.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/gui/gui_driver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Indices of the sheet's pages in tab order, as the first test checks; Show and sheet.page take
// these as the tab index.
enum Tab { kSmtpTab, kAccountTab, kTemplateTab, kAlarmTab, kProgramTab };

// Fixture for the settings sheet. ConsoleTest supplies m_dir, the directory whose files the pages
// read and write; the helpers give file paths, item texts, and buttons found by object name.
class SettingsSheet : public ConsoleTest {
protected:
    // The name is appended to m_dir.path() with nothing between, so path() must already end in a
    // separator.
    std::string File(const char* name) const { return m_dir.path() + name; }
    bool Exists(const char* name) const { return fs::exists(File(name)); }

    // Makes the tab current before fetching the page, so the sheet's tab-change handling (which
    // sets the page up, see initialised() below) runs first. dynamic_cast gives null if the page
    // at that tab is not a Page, so callers must pair each type with its own tab.
    template <typename Page>
    Page* Show(CPropSheet& sheet, int tab) {
        sheet.tabs()->setCurrentIndex(tab);
        return dynamic_cast<Page*>(sheet.page(tab));
    }
    // Row texts in list order; an empty list gives an empty QStringList.
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int row = 0; row < list->count(); ++row) {
            items << list->item(row)->text();
        }
        return items;
    }
    // Object names here are control ids written as strings; findChild returns null when none
    // matches, which the first test uses to check that a button exists.
    static QPushButton* Button(QWidget* parent, const char* id) {
        return parent->findChild<QPushButton*>(QLatin1String(id));
    }
};

// Checks the title, the five captions in order, the first tab as current, and a button box holding
// exactly two buttons, named "1" and "2".
TEST_F(SettingsSheet, HasFiveTabsInOrderAndOnlyOkAndCancel) {
    CPropSheet sheet;
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("障害検知時の基本設定"));
    const QStringList expected = {QStringLiteral("SMTPサーバー設定"),
                                  QStringLiteral("メールアドレス"), QStringLiteral("通知文"),
                                  QStringLiteral("アラーム"), QStringLiteral("外部プログラム")};
    // An ASSERT, so the caption loop below cannot index past the tab bar.
    ASSERT_EQ(sheet.tabs()->count(), expected.size());
    for (int tab = 0; tab < expected.size(); ++tab) {
        EXPECT_EQ(sheet.tabs()->tabText(tab), expected[tab]);
    }
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    const auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->buttons().size(), 2);
    EXPECT_NE(Button(&sheet, "1"), nullptr);
    EXPECT_NE(Button(&sheet, "2"), nullptr);
}

// The protocol's cases: what each file looks like after the sheet closed.
TEST_F(SettingsSheet, CancelAndOkLeaveEachFileAsTheProtocolSays) {
    // The CRLF line ends make the byte-for-byte compare after Cancel also catch a restore that
    // rewrites the file instead of bringing its old bytes back.
    const std::string servers =
        "[Smtp List]\r\nSmtpCount=2\r\nName0=a.example\r\nName1=b.example\r\n[a.example]\r\n"
        "Port=25\r\n";
    const std::string account = "[Mail Account]\nMailFrom=old@x\nRcptTo=r@x\n";
    const std::string mailTemplate = "subject\nbody\n";

    {
        // DeleteServer writes the list file at once (the ASSERT_NE proves the file changed before
        // Cancel). reject must bring the old bytes back and leave no .ud0 backup behind.
        SCOPED_TRACE("delete a server, Cancel: the list file is byte for byte as before");
        WriteFile(File("korvanet.kvs"), servers);
        CPropSheet sheet;
        auto* page = dynamic_cast<CSmtpSetupPage*>(sheet.page(kSmtpTab));
        page->serverList()->setCurrentRow(0);
        page->DeleteServer();
        ASSERT_NE(ReadFile(File("korvanet.kvs")), servers);
        sheet.reject();
        EXPECT_EQ(ReadFile(File("korvanet.kvs")), servers);
        EXPECT_FALSE(Exists("korvanet.ud0"));
    }
    {
        // The account file is removed first, so Cancel must not create one, even though leaving
        // the page read the typed sender; no .ud1 or .ud2 may remain either.
        SCOPED_TRACE("no account file, type a sender, Cancel: still no account file");
        fs::remove(File("korvanet.kvm"));
        CPropSheet sheet;
        auto* page = Show<CMailSetupPage>(sheet, kAccountTab);
        page->senderEdit()->setText(QStringLiteral("kv@example.jp"));
        sheet.tabs()->setCurrentIndex(kTemplateTab);  // leaving the page reads it
        sheet.reject();
        EXPECT_FALSE(Exists("korvanet.kvm"));
        EXPECT_FALSE(Exists("korvanet.ud1"));
        EXPECT_FALSE(Exists("korvanet.ud2"));
    }
    {
        // The sheet is accepted without changing tabs, so only tab 0 was ever shown. The account
        // and template files keep both their bytes and their modification times, so OK writes only
        // pages that were shown.
        SCOPED_TRACE("OK after showing only tab 1: the other files untouched, no backups");
        WriteFile(File("korvanet.kvm"), account);
        WriteFile(File("korvanet.kvb"), mailTemplate);
        // The times are taken before the sheet is built, so a rewrite with identical bytes, by
        // construction or by accept, would still show.
        const auto accountTime = fs::last_write_time(File("korvanet.kvm"));
        const auto templateTime = fs::last_write_time(File("korvanet.kvb"));
        CPropSheet sheet;
        sheet.accept();
        EXPECT_EQ(ReadFile(File("korvanet.kvm")), account);
        EXPECT_EQ(ReadFile(File("korvanet.kvb")), mailTemplate);
        EXPECT_EQ(fs::last_write_time(File("korvanet.kvm")), accountTime);
        EXPECT_EQ(fs::last_write_time(File("korvanet.kvb")), templateTime);
        for (const char* backup : {"korvanet.ud0", "korvanet.ud1", "korvanet.ud2"}) {
            EXPECT_FALSE(Exists(backup)) << backup;
        }
    }
    {
        // .kvs is written again here; .kvm and .kvb still hold what the block before wrote. Each
        // page is shown and then edited, and Cancel must bring all three files back.
        SCOPED_TRACE("every page shown, edits, Cancel: every file as before, no backups");
        WriteFile(File("korvanet.kvs"), servers);
        CPropSheet sheet;
        // Visiting every tab shows, and so backs up, each page before the edits below.
        for (int tab = 0; tab < sheet.pageCount(); ++tab) {
            sheet.tabs()->setCurrentIndex(tab);
        }
        dynamic_cast<CMailBodySetupPage*>(sheet.page(kTemplateTab))
            ->bodyEdit()
            ->setPlainText(QStringLiteral("changed"));
        dynamic_cast<CMailSetupPage*>(sheet.page(kAccountTab))->recipients()->SetJoined("z@z");
        sheet.reject();
        EXPECT_EQ(ReadFile(File("korvanet.kvs")), servers);
        EXPECT_EQ(ReadFile(File("korvanet.kvm")), account);
        EXPECT_EQ(ReadFile(File("korvanet.kvb")), mailTemplate);
        for (const char* backup : {"korvanet.ud0", "korvanet.ud1", "korvanet.ud2"}) {
            EXPECT_FALSE(Exists(backup)) << backup;
        }
    }
}

TEST_F(SettingsSheet, ABackupTheDiskRefusesDoesNotCostTheListOnCancel) {
    // Name0 alone is 300 characters, so the file is far larger than the 64-byte limit and no copy
    // of it can be written.
    const std::string servers = "[Smtp List]\nSmtpCount=1\nName0=" + std::string(300, 'a') + "\n";
    WriteFile(File("korvanet.kvs"), servers);
    std::unique_ptr<CPropSheet> sheet;
    {
        // The first page is shown (and backed up) as the sheet is made.
        testing_support::ScopedFileSizeLimit limit(64);
        // Without an active limit the backup would be written and the test would prove nothing.
        ASSERT_TRUE(limit.active());
        // The sheet is built inside the scope, so only its construction runs under the limit; the
        // delete and the cancel below write normally.
        sheet = std::make_unique<CPropSheet>();
    }
    EXPECT_FALSE(Exists("korvanet.ud0"));
    auto* page = dynamic_cast<CSmtpSetupPage*>(sheet->page(kSmtpTab));
    page->serverList()->setCurrentRow(0);
    page->DeleteServer();
    sheet->reject();
    EXPECT_EQ(ReadFile(File("korvanet.kvs")), servers);
}

// SmtpCount=3 with only Name2 present: the page shows two empty rows and then c.test. OK writes
// the same three names back, keeps the count at 3, and keeps the [c.test] section's Port.
TEST_F(SettingsSheet, ServerListWithGapsComesBackFromOkAsItWas) {
    WriteFile(File("korvanet.kvs"), "[Smtp List]\nSmtpCount=3\nName2=c.test\n[c.test]\nPort=25\n");
    CPropSheet sheet;
    auto* page = dynamic_cast<CSmtpSetupPage*>(sheet.page(kSmtpTab));
    EXPECT_EQ(Items(page->serverList()), QStringList({"", "", "c.test"}));
    sheet.accept();
    EXPECT_EQ(ReadSmtpServerList(File("korvanet.kvs")),
              (std::vector<std::string>{"", "", "c.test"}));
    EXPECT_EQ(platform::ReadProfileString(File("korvanet.kvs"), "Smtp List", "SmtpCount", ""), "3");
    EXPECT_EQ(platform::ReadProfileString(File("korvanet.kvs"), "c.test", "Port", ""), "25");
}

TEST_F(SettingsSheet, ServerPageMovesAndDeletesAsTheListSays) {
    WriteFile(File("korvanet.kvs"),
              "[Smtp List]\nSmtpCount=3\nName0=a\nName1=b\nName2=c\n[b]\nPort=25\n");
    CPropSheet sheet;
    auto* page = dynamic_cast<CSmtpSetupPage*>(sheet.page(kSmtpTab));
    QListWidget* list = page->serverList();
    EXPECT_EQ(Items(list), QStringList({"a", "b", "c"}));
    // Without the mail sender there is no server dialog to start.
    EXPECT_FALSE(Button(page, "1013")->isEnabled());
    EXPECT_FALSE(Button(page, "1016")->isEnabled());

    // Three no-ops in turn: up with nothing selected, up on the first row, down on the last row;
    // the order stays a, b, c.
    page->MoveServerUp();  // nothing selected
    list->setCurrentRow(0);
    page->MoveServerUp();  // first item
    list->setCurrentRow(2);
    page->MoveServerDown();  // last item
    EXPECT_EQ(Items(list), QStringList({"a", "b", "c"}));
    // With row 2 ("c") current, up swaps it with "b", and the selection follows it to row 1.
    page->MoveServerUp();
    EXPECT_EQ(Items(list), QStringList({"a", "c", "b"}));
    EXPECT_EQ(list->currentRow(), 1);

    list->setCurrentRow(2);  // "b", which has a section
    // The delete writes the file at once: the [b] section and its name are gone, and the remaining
    // names are renumbered from 0. Deleting the last row leaves the row before it current.
    page->DeleteServer();
    EXPECT_EQ(Items(list), QStringList({"a", "c"}));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(ReadFile(File("korvanet.kvs")), "[Smtp List]\nSmtpCount=2\nName0=a\nName1=c\n");
    // Deleting row 0 of two leaves the remaining row current at 0; deleting that one empties the
    // list, and currentRow becomes -1.
    list->setCurrentRow(0);
    page->DeleteServer();
    EXPECT_EQ(list->currentRow(), 0);
    page->DeleteServer();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    // OK on an empty list writes only the section header with a count of 0.
    sheet.accept();
    EXPECT_EQ(ReadFile(File("korvanet.kvs")), "[Smtp List]\nSmtpCount=0\n");
}

TEST_F(SettingsSheet, AccountPageShowsTheSortedListAndWritesWhatOkHolds) {
    // "b@x", an empty entry, "A@x", then 40 generated addresses follow: 43 entries in all.
    std::string longList = "b@x;;A@x";
    for (int i = 0; i < 40; ++i) {
        longList += ";user" + std::to_string(i) + "@example.jp";
    }
    // Length: 8 for the first part, plus 10 entries of 17 characters and 30 of 18, gives 718, well
    // past 511, so a limit at that size would cut the list.
    ASSERT_GT(longList.size(), 511u);
    WriteFile(File("korvanet.kvm"), "[Mail Account]\nMailFrom=old@x\nRcptTo=" + longList + "\n");
    CPropSheet sheet;
    auto* page = Show<CMailSetupPage>(sheet, kAccountTab);
    CRecipientListEdit* recipients = page->recipients();
    const QStringList shown = Items(recipients->list());
    ASSERT_EQ(shown.size(), 43);
    // Sorted ignoring case, the empty entry comes first. "user9@..." is last because the
    // comparison is character by character, so '9' sorts after the '3' of "user39".
    EXPECT_EQ(shown.mid(0, 3), QStringList({"", "A@x", "b@x"}));
    EXPECT_EQ(shown.last(), QStringLiteral("user9@example.jp"));  // nothing cut off

    // Add trims the spaces and compares ignoring case, so "a@X" matches "A@x": the count stays 43
    // and the edit is cleared. A blank entry is not added and stays in the edit.
    recipients->edit()->setText(QStringLiteral("  a@X  "));
    recipients->OnAddRecipient();
    EXPECT_EQ(recipients->list()->count(), 43);  // a duplicate ignoring case
    EXPECT_TRUE(recipients->edit()->text().isEmpty());
    recipients->edit()->setText(QStringLiteral("   "));
    recipients->OnAddRecipient();
    EXPECT_EQ(recipients->edit()->text(), QStringLiteral("   "));
    // Text left in the edit is not written by OK, since the expected list below is built only from
    // the 43 shown entries; the sender's surrounding spaces are trimmed.
    recipients->edit()->setText(QStringLiteral("left in the edit"));
    page->senderEdit()->setText(QStringLiteral("  kv@example.jp "));
    sheet.accept();

    // Sorted ignoring case, the empty entry kept as two separators, the sender trimmed.
    QStringList sorted = shown;
    // Trace: the empty entry comes first, so the join starts ";;A@x". substr(1) drops one ';' and
    // the loop drops the other, leaving "A@x;b@x;...".
    std::string expected;
    for (const QString& entry : sorted) {
        expected += ";" + entry.toStdString();
    }
    expected = expected.substr(1);
    while (!expected.empty() && expected.front() == ';') {
        expected.erase(0, 1);
    }
    EXPECT_EQ(ReadFile(File("korvanet.kvm")),
              "[Mail Account]\nMailFrom=kv@example.jp\nRcptTo=" + expected + "\n");
    // States the case-ignoring order at the front of the list explicitly, apart from the
    // whole-file compare.
    EXPECT_NE(expected.find("A@x;b@x;user0@example.jp"), std::string::npos);
}

// 129 characters is refused with a message when leaving the tab, and the account tab stays
// current. accept is refused too: the sheet stays shown and no account file is written. At 128
// characters both go through, so 128 is the largest length allowed.
TEST_F(SettingsSheet, ASenderTooLongKeepsThePageAndTheSheetOpen) {
    CPropSheet sheet;
    auto* page = Show<CMailSetupPage>(sheet, kAccountTab);
    page->senderEdit()->setText(QString(129, u'a'));
    testing_support::SeenMessageBox seen;
    testing_support::AnswerNextMessageBox(&seen);
    sheet.tabs()->setCurrentIndex(kTemplateTab);
    EXPECT_EQ(seen.text, QStringLiteral("128 文字以内で入力してください。"));
    EXPECT_EQ(sheet.tabs()->currentIndex(), kAccountTab);
    testing_support::SeenMessageBox again;
    testing_support::AnswerNextMessageBox(&again);
    // The sheet is shown so that isVisible can tell whether accept closed it.
    sheet.show();
    sheet.accept();
    EXPECT_TRUE(again.shown);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(Exists("korvanet.kvm"));
    page->senderEdit()->setText(QString(128, u'a'));
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(Exists("korvanet.kvm"));
}

// The message stands over the page being edited: the tab it was leaving for is never made
// current, shown or set up while the box is open, nor after.
TEST_F(SettingsSheet, ABadValueIsRefusedBeforeTheOtherTabIsShown) {
    CPropSheet sheet;
    testing_support::ShowActive(&sheet);
    auto* page = Show<CMailSetupPage>(sheet, kAccountTab);
    page->senderEdit()->setText(QString(129, u'a'));
    // Each flag starts at the opposite of the value expected, so an answer that never ran fails
    // every check.
    bool shown = false;
    int currentMeanwhile = -1;
    bool leavingVisible = false;
    bool otherVisible = true;
    bool otherSetUp = true;
    // The answer reads the sheet's state while the box is open, saves a picture of the screen,
    // then closes the box with its default button.
    testing_support::AnswerNextModal("QMessageBox", [&](QWidget* box) {
        shown = true;
        currentMeanwhile = sheet.tabs()->currentIndex();
        leavingVisible = page->isVisible();
        otherVisible = sheet.page(kTemplateTab)->isVisible();
        otherSetUp = sheet.page(kTemplateTab)->initialised();
        // The whole screen, so the picture shows what stands over what; a real display maps
        // and paints the box a moment after it opens.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
            QDeadlineTimer painted(1000);
            while (!painted.hasExpired()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
        // grabWindow(0) takes the whole primary screen; the file goes into KV_TEST_OUTPUT_DIR.
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(KV_TEST_OUTPUT_DIR "/settings_sheet_refused_value.png"));
        static_cast<QMessageBox*>(box)->defaultButton()->click();
    });
    // The change goes through the tab bar, as a click would, so the refusal must stop it before
    // the tab widget switches pages; afterwards both the bar and the widget still show the account
    // tab.
    sheet.tabs()->tabBar()->setCurrentIndex(kTemplateTab);
    ASSERT_TRUE(shown);
    EXPECT_EQ(currentMeanwhile, kAccountTab);
    EXPECT_TRUE(leavingVisible);
    EXPECT_FALSE(otherVisible);
    EXPECT_FALSE(otherSetUp);
    EXPECT_EQ(sheet.tabs()->currentIndex(), kAccountTab);
    EXPECT_EQ(sheet.tabs()->tabBar()->currentIndex(), kAccountTab);
    EXPECT_FALSE(sheet.page(kTemplateTab)->initialised());

    // A good value lets the tab change, and the page shown is set up.
    page->senderEdit()->setText(QStringLiteral("kv@example.jp"));
    sheet.tabs()->tabBar()->setCurrentIndex(kTemplateTab);
    EXPECT_EQ(sheet.tabs()->currentIndex(), kTemplateTab);
    EXPECT_TRUE(sheet.page(kTemplateTab)->isVisible());
    EXPECT_TRUE(sheet.page(kTemplateTab)->initialised());
    sheet.reject();
}

// The defaults are an empty subject and a two-line body. InsertPlaceholder puts text at the cursor
// and leaves the cursor after it, with no selection.
TEST_F(SettingsSheet, TemplatePageDefaultsAndPlaceholders) {
    CPropSheet sheet;
    auto* page = Show<CMailBodySetupPage>(sheet, kTemplateTab);
    EXPECT_TRUE(page->subjectEdit()->text().isEmpty());
    CSelectAllEdit* body = page->bodyEdit();
    EXPECT_EQ(body->toPlainText(), QStringLiteral("%DATE%\n%REPORT%"));

    body->setPlainText(QStringLiteral("障害が発生しました。詳細"));
    QTextCursor cursor = body->textCursor();
    cursor.setPosition(2);
    body->setTextCursor(cursor);
    page->InsertPlaceholder(QStringLiteral("%DATE%"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("障害%DATE%が発生しました。詳細"));
    // Inserting the 6 characters of %DATE% at position 2 leaves the cursor at 2 + 6 = 8.
    EXPECT_EQ(body->textCursor().position(), 8);
    EXPECT_FALSE(body->textCursor().hasSelection());

    cursor = body->textCursor();
    cursor.setPosition(9);
    cursor.setPosition(12, QTextCursor::KeepAnchor);  // "発生し"
    body->setTextCursor(cursor);
    page->InsertPlaceholder(QStringLiteral("%REPORT%"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("障害%DATE%が%REPORT%ました。詳細"));
    // The 3 selected characters (positions 9 to 12) are replaced by the 8 characters of %REPORT%,
    // leaving the cursor at 9 + 8 = 17.
    EXPECT_EQ(body->textCursor().position(), 17);

    page->subjectEdit()->setText(QStringLiteral("件名の追加"));
    body->setPlainText(QStringLiteral("一行目\n%REPORT%"));
    sheet.accept();
    // The file holds the subject line, then the body, joined by '\n', with no newline at the end.
    EXPECT_EQ(ReadFile(File("korvanet.kvb")), "件名の追加\n一行目\n%REPORT%");
}

TEST_F(SettingsSheet, UntouchedDefaultTemplateIsWrittenAsThreeLinesOnOk) {
    CPropSheet sheet;
    Show<CMailBodySetupPage>(sheet, kTemplateTab);
    sheet.accept();
    // The empty default subject gives an empty first line, so the file has three lines: "", %DATE%
    // and %REPORT%.
    EXPECT_EQ(ReadFile(File("korvanet.kvb")), "\n%DATE%\n%REPORT%");
}

// First block: the defaults, what the alarm picker is asked for, and that Cancel stores nothing.
// Second block: a picked alarm file and a hand-typed program line, both stored on OK.
TEST_F(SettingsSheet, AlarmAndProgramPagesStoreTheChosenPathsOnOkOnly) {
    {
        CPropSheet sheet;
        auto* alarm = Show<CAlarmSetupPage>(sheet, kAlarmTab);
        auto* program = Show<CExtProgramSetupPage>(sheet, kProgramTab);
        EXPECT_EQ(alarm->pathEdit()->text(), QStringLiteral("alarm/alarm.wav"));
        EXPECT_TRUE(alarm->pathEdit()->isReadOnly());
        EXPECT_TRUE(program->pathEdit()->text().isEmpty());
        EXPECT_FALSE(program->pathEdit()->isReadOnly());
        platform::OpenFileRequest asked;
        // SetPicker replaces the file dialog with a callback; this one records the request and
        // returns a file under m_dir.
        alarm->SetPicker([&](QWidget*, const platform::OpenFileRequest& request) {
            asked = request;
            return QString::fromStdString(m_dir.path() + "alarm/bell.wav");
        });
        alarm->OnBrowse();
        EXPECT_EQ(asked.directory, QString::fromStdString(m_dir.path() + "alarm"));
        EXPECT_EQ(asked.filter, QStringLiteral("Sound Files (*.wav)"));
        sheet.reject();
        EXPECT_EQ(ReadRegString("DefaultAlarmFile", "<none>"), "<none>");
    }
    {
        CPropSheet sheet;
        auto* alarm = Show<CAlarmSetupPage>(sheet, kAlarmTab);
        auto* program = Show<CExtProgramSetupPage>(sheet, kProgramTab);
        alarm->SetPicker([&](QWidget*, const platform::OpenFileRequest&) {
            return QString::fromStdString(m_dir.path() + "alarm/bell.wav");
        });
        alarm->OnBrowse();
        platform::OpenFileRequest asked;
        program->SetPicker([&](QWidget*, const platform::OpenFileRequest& request) {
            asked = request;
            // An empty result means nothing was picked, so the program edit keeps its text until
            // it is typed below.
            return QString();  // the picker was cancelled
        });
        program->OnBrowse();
        EXPECT_TRUE(asked.executablesOnly);
        // The stored value keeps the arguments exactly as typed.
        program->pathEdit()->setText(QStringLiteral("/usr/local/bin/notify --all"));
        sheet.accept();
        EXPECT_EQ(ReadRegString("DefaultAlarmFile", ""), m_dir.path() + "alarm/bell.wav");
        EXPECT_EQ(ReadRegString("DefaultProgramFile", ""), "/usr/local/bin/notify --all");
    }
}

// The list and account files are written first so the pages show data. Each tab is made current in
// turn and saved as settings_sheet_tabN.png, with N counted from 1.
TEST_F(SettingsSheet, ScreenshotsOfEveryPage) {
    WriteFile(File("korvanet.kvs"),
              "[Smtp List]\nSmtpCount=2\nName0=mail.example.jp\nName1=backup.example.jp\n");
    WriteFile(File("korvanet.kvm"),
              "[Mail Account]\nMailFrom=kv@example.jp\nRcptTo=ops@example.jp\n");
    CPropSheet sheet;
    testing_support::ShowActive(&sheet);
    for (int tab = 0; tab < sheet.pageCount(); ++tab) {
        sheet.tabs()->setCurrentIndex(tab);
        EXPECT_TRUE(testing_support::SaveScreenshot(
            &sheet, QStringLiteral("settings_sheet_tab%1.png").arg(tab + 1)));
    }
    sheet.reject();
}

}  // namespace
