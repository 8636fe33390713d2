// The new-task dialog: its refusals, the OK rule, trimming, and the known-name test.

#include "console/NewTaskDialog.h"
#include "console/core/CategoryTable.h"
#include "platform/profile.h"
#include "tests/support/gui/gui_driver.h"
#include "tests/support/program_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using testing_support::AnswerNextMessageBox;
using testing_support::SeenMessageBox;

// The text expected for every refused character; it lists the characters themselves, the period
// among them, which is why a name like "Web.1" is refused.
const QString kForbidden =
    QStringLiteral("タスク名に使用できない文字 \\/:.;*?\"<>| が含まれています。");
// The text expected when the typed name is already in the task list file, matched ignoring ASCII
// case as the tests below show.
const QString kDuplicate = QStringLiteral("既に登録済みのタスク名です。別の名前を付けて下さい。");

// Each test gets a fresh dialog over a three-category table, shown active, with its name box and
// OK button found by the object names "1032" and "1".
class NewTaskDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids 1 to 3 go in this order, and the first test expects the combo box to list them in
        // the same order.
        for (auto [id, name] : {std::pair{1u, "Ping"}, {2u, "ポート"}, {3u, "HTTP"}}) {
            CCategoryRecord record;
            record.m_categoryId = id;
            record.m_categoryName = name;
            m_categories.Add(record);
        }
        // m_dialog is declared after m_categories, so it is destroyed first and the table outlives
        // the dialog it was given.
        m_dialog = std::make_unique<CNewTaskDialog>(m_categories);
        testing_support::ShowActive(m_dialog.get());
        m_edit = m_dialog->findChild<QLineEdit*>("1032");
        m_ok = m_dialog->findChild<QPushButton*>("1");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so the tests never
        // use a null edit or button.
        ASSERT_NE(m_edit, nullptr);
        ASSERT_NE(m_ok, nullptr);
    }
    // Writes the task list korvanet.kvl in the temporary program directory as section TaskName
    // with TaskCount and then Name0 up to Name{n-1}; for example {"WebServer", "db.main"} gives
    // TaskCount=2, Name0=WebServer, Name1=db.main. A failed ASSERT returns only from this helper.
    void WriteList(const std::vector<std::string>& names) {
        const std::string file = m_dir.path() + "korvanet.kvl";
        ASSERT_TRUE(platform::WriteProfileString(file, "TaskName", "TaskCount",
                                                 std::to_string(names.size())));
        for (std::size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(platform::WriteProfileString(file, "TaskName", "Name" + std::to_string(i),
                                                     names[i]));
        }
    }
    // Types name, presses OK and returns the message shown (empty when none).
    SeenMessageBox TryOk(const QString& name) {
        m_edit->setFocus();
        m_edit->setText(name);
        SeenMessageBox seen;
        // Armed before the click, so the box the click opens is answered and recorded into seen;
        // if none opens, seen.shown stays false.
        AnswerNextMessageBox(&seen);
        m_ok->click();
        // A fixed number of event rounds, not a wait on a condition, lets the work queued by the
        // click finish before the caller checks focus, selection and visibility.
        for (int turn = 0; turn < 2100; ++turn) {
            QApplication::processEvents();
        }
        return seen;
    }

    // Declared first, so the temporary directory is removed only after every other member is gone.
    testing_support::TempProgramDir m_dir{};
    CCategoryTable m_categories;
    std::unique_ptr<CNewTaskDialog> m_dialog;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
};

TEST_F(NewTaskDialog, OffersTheCategoriesInOrderWithTheFirstSelectedAndOkDisabled) {
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("新しいタスクの作成"));
    auto* list = m_dialog->findChild<QComboBox*>("1033");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Ping"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("ポート"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("HTTP"));
    EXPECT_EQ(list->currentIndex(), 0);
    // OK starts disabled because the name box is empty, the same rule BlanksOnlyKeepOkDisabled
    // checks.
    EXPECT_FALSE(m_ok->isEnabled());
    EXPECT_TRUE(m_ok->isDefault());
    EXPECT_EQ(m_dialog->findChild<QPushButton*>("2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
}

TEST_F(NewTaskDialog, RefusesEveryForbiddenCharacterAndKeepsTheNameSelected) {
    for (const char* name :
         {"Web.1", "a/b", "a\\b", "x:y", "a;b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
        SCOPED_TRACE(name);
        const SeenMessageBox seen = TryOk(QString::fromUtf8(name));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, kForbidden);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.caption, QStringLiteral("Korvane 1.0"));
        EXPECT_TRUE(m_dialog->isVisible());
        // After a refusal the whole name is selected and the name box has focus again.
        EXPECT_EQ(m_edit->selectedText(), QString::fromUtf8(name));
        EXPECT_EQ(m_dialog->focusWidget(), m_edit);
    }
}

TEST_F(NewTaskDialog, RefusesANameDifferingOnlyInCaseAndTestsCharactersFirst) {
    WriteList({"WebServer", "db.main"});
    // "webSERVER" differs from the listed "WebServer" only in case, so it counts as already
    // registered.
    SeenMessageBox seen = TryOk(QStringLiteral("webSERVER"));
    EXPECT_EQ(seen.text, kDuplicate);
    EXPECT_TRUE(m_dialog->isVisible());
    // "DB.main" also matches "db.main" ignoring case but contains a period; getting the character
    // message, not the duplicate one, shows the characters are tested first.
    seen = TryOk(QStringLiteral("DB.main"));
    EXPECT_EQ(seen.text, kForbidden);
}

TEST_F(NewTaskDialog, AcceptsJapaneseNamesAndTheNewTaskRowsText) {
    for (const char* name : {"監視サーバー", "新しいタスク"}) {
        SCOPED_TRACE(name);
        // Shown again each round because accepting hides the dialog.
        testing_support::ShowActive(m_dialog.get());
        const SeenMessageBox seen = TryOk(QString::fromUtf8(name));
        EXPECT_FALSE(seen.shown);
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        EXPECT_EQ(m_dialog->taskName(), name);
        // The first category stays selected, as the fixture's first test expects.
        EXPECT_EQ(m_dialog->categoryIndex(), 0);
    }
}

TEST_F(NewTaskDialog, BlanksOnlyKeepOkDisabled) {
    struct Case {
        const char* text;
        bool enabled;
    };
    // Spaces and tabs alone keep OK disabled; " a " enables it because something other than blanks
    // remains, though the box still holds the untrimmed text.
    const Case cases[] = {{"", false}, {"   ", false}, {"\t ", false}, {" a ", true}, {"a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(m_ok->isEnabled(), c.enabled);
    }
}

TEST_F(NewTaskDialog, LeavingTheNameBoxTrimsButEnterKeepsTheTypedText) {
    auto* list = m_dialog->findChild<QComboBox*>("1033");
    m_edit->setFocus();
    // Moving focus to the list and letting events run makes the box trim its text, here from "
    // web  " to "web".
    m_edit->setText(QStringLiteral("  web  "));
    list->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(m_edit->text(), QStringLiteral("web"));

    m_edit->setFocus();
    m_edit->setText(QStringLiteral("  db  "));
    // Return reaches the default OK button while focus never leaves the box, so no trim happens
    // and the accepted name keeps both pairs of spaces.
    testing_support::SendKey(m_edit, Qt::Key_Return);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog->taskName(), "  db  ");
}

TEST_F(NewTaskDialog, TypingStopsAtSixtyFourCharacters) {
    m_edit->setFocus();
    for (int i = 0; i < 70; ++i) {
        // Seventy presses each carrying "あ" leave 64, so the limit counts characters, not UTF-8
        // bytes; at three bytes each, a byte limit would stop at 21.
        testing_support::SendKey(m_edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("あ"));
    }
    EXPECT_EQ(m_edit->text(), QString(64, QChar(u'あ')));
}

TEST_F(NewTaskDialog, ALongerSetTextIsRefusedByTheExchange) {
    // setText puts all 65 characters in the box, and the refusal comes only when OK is pressed.
    const SeenMessageBox seen = TryOk(QString(65, QChar(u'x')));
    EXPECT_EQ(seen.text, QStringLiteral("64 文字以内で入力してください。"));
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(NewTaskDialog, TaskNameExistsReadsTheListFileIgnoringAsciiCase) {
    // The directory is new, so there is no list file yet and no name exists.
    EXPECT_FALSE(TaskNameExists("anything"));  // no list file
    WriteList({"Alpha", "ベータ", "gamma"});
    struct Case {
        const char* name;
        bool exists;
    };
    // Matching is on the whole name: "alph" is only a prefix of "Alpha" and is not found, while
    // "ベータ" is found only as written.
    const Case cases[] = {{"alpha", true}, {"ALPHA", true}, {"ベータ", true},
                          {"Gamma", true}, {"alph", false}, {"delta", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskNameExists(c.name), c.exists);
    }
}

TEST_F(NewTaskDialog, TaskNameExistsLooksOnlyBelowTheCount) {
    WriteList({"Alpha", "beta"});
    const std::string file = m_dir.path() + "korvanet.kvl";
    // Lowering TaskCount to 1 limits the search to Name0, so "beta" under Name1 is no longer
    // found.
    ASSERT_TRUE(platform::WriteProfileString(file, "TaskName", "TaskCount", "1"));
    // "Name07" is not one of the keys read, which are Name followed by the index without padding.
    ASSERT_TRUE(platform::WriteProfileString(file, "TaskName", "Name07", "seven"));
    EXPECT_TRUE(TaskNameExists("alpha"));
    EXPECT_FALSE(TaskNameExists("beta"));
    // With a count of two billion, "beta" under Name1 is found again, while "seven" under Name07
    // still is not.
    ASSERT_TRUE(platform::WriteProfileString(file, "TaskName", "TaskCount", "2000000000"));
    EXPECT_TRUE(TaskNameExists("beta"));
    EXPECT_FALSE(TaskNameExists("seven"));
}

}  // namespace
