/*
 * Tests for the recipient dialog. Each test builds an Opened helper, which seeds the
 * semicolon-separated recipient string and shows the dialog. The test then drives the dialog's
 * edit, list and buttons by object name, either directly or through key events. It checks the
 * visible list and, after OK or cancel, the stored string. The rules under test are these: the
 * list is kept sorted; Add trims and refuses duplicates, compared without regard to case; Delete
 * always empties the edit; only OK writes the joined list back.
 */
#include "modulekit/gui/DestinationDialog.h"
#include "tests/support/gui/gui_driver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

// The recipient dialog opened on recipients, with its controls.
struct Opened {
    // The dialog is a member, so it is destroyed with the helper at the end of each test or loop
    // iteration.
    CDestinationDialog dialog;
    QLineEdit* edit = nullptr;
    QListWidget* list = nullptr;
    explicit Opened(const std::string& recipients) {
        // The recipients must be set before showing, because the tests expect the list to be
        // filled from this string when the dialog opens.
        dialog.m_recipients = recipients;
        testing_support::ShowActive(&dialog);
        // Both lookups go by object name and stay null if no child has that name; the first test
        // asserts they were found.
        edit = dialog.findChild<QLineEdit*>(QStringLiteral("1018"));
        list = dialog.findChild<QListWidget*>(QStringLiteral("1018List"));
    }
    // Reads the list rows top to bottom, so the result shows the dialog's sort order, not the
    // insertion order.
    QStringList Entries() const {
        QStringList entries;
        for (int row = 0; row < list->count(); ++row) {
            entries << list->item(row)->text();
        }
        return entries;
    }
    // Clicking runs the button's clicked handler as a user click would.
    void Press(const char* id) { dialog.findChild<QPushButton*>(QLatin1String(id))->click(); }
};

TEST(DestinationDialog, OpensWithTheControlsAndCaptionOfTheDesign) {
    // The unsorted input "b@x;a@x" must come out as a@x then b@x, which shows that the list is
    // sorted on opening.
    Opened opened("b@x;a@x");
    ASSERT_NE(opened.edit, nullptr);
    ASSERT_NE(opened.list, nullptr);
    EXPECT_EQ(opened.dialog.windowTitle(), QStringLiteral("送信先の設定"));
    EXPECT_EQ(opened.dialog.findChild<QPushButton*>(QStringLiteral("1019"))->text(),
              QStringLiteral("追加(&A)"));
    EXPECT_EQ(opened.dialog.findChild<QPushButton*>(QStringLiteral("1020"))->text(),
              QStringLiteral("削除(&D)"));
    // Button "1" being the default is what lets Enter act as OK in the keyboard tests below.
    EXPECT_TRUE(opened.dialog.findChild<QPushButton*>(QStringLiteral("1"))->isDefault());
    EXPECT_EQ(opened.Entries(), (QStringList{"a@x", "b@x"})) << "the list is sorted";
    // Focus starts in the address edit, so typing goes straight into it.
    EXPECT_EQ(opened.dialog.focusWidget(), opened.edit);
    EXPECT_TRUE(testing_support::SaveScreenshot(&opened.dialog, "destination_dialog.png"));
}

TEST(DestinationDialog, AddTrimsRefusesDuplicatesAndBlanksAndClearsTheEdit) {
    struct Row {
        const char* name;
        const char* typed;
        QStringList entries;
    } const rows[] = {
        {"new address, trimmed", "  c@example.jp ", {"a@example.jp", "c@example.jp"}},
        {"same address in capitals", "A@EXAMPLE.JP", {"a@example.jp"}},
        {"blanks only", "  \t ", {"a@example.jp"}},
        {"empty", "", {"a@example.jp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Opened opened("a@example.jp");
        opened.edit->setText(QString::fromUtf8(row.typed));
        opened.Press("1019");
        EXPECT_EQ(opened.Entries(), row.entries);
        // Edit clearing and focus are checked only for text that is not blank after trimming,
        // because the blank rows leave the edit as it was typed.
        if (!QString::fromUtf8(row.typed).trimmed().isEmpty()) {
            EXPECT_TRUE(opened.edit->text().isEmpty());
            EXPECT_EQ(opened.dialog.focusWidget(), opened.edit);
        }
    }
}

TEST(DestinationDialog, DeleteRemovesTheSelectedEntryAndAlwaysClearsTheEdit) {
    Opened opened("a@x;b@x;c@x");
    // Selecting row 1 ("b@x") copies that entry into the edit before the delete.
    opened.list->setCurrentRow(1);
    EXPECT_EQ(opened.edit->text(), QStringLiteral("b@x")) << "picking an entry shows it";
    opened.Press("1020");
    EXPECT_EQ(opened.Entries(), (QStringList{"a@x", "c@x"}));
    EXPECT_TRUE(opened.edit->text().isEmpty());

    opened.edit->setText(QStringLiteral("typed"));
    // After the first delete no row is selected, so this press removes nothing but still empties
    // the typed text.
    opened.Press("1020");  // nothing selected
    EXPECT_EQ(opened.Entries(), (QStringList{"a@x", "c@x"}));
    EXPECT_TRUE(opened.edit->text().isEmpty());
}

// Each row checks the list built from the input string, then the string OK stores: the sorted
// entries joined with ";", with empty entries left out.
TEST(DestinationDialog, OkJoinsTheSortedListWithSeparators) {
    struct Row {
        const char* name;
        const char* recipients;
        QStringList entries;
        const char* joined;
    } const rows[] = {
        {"one", "a@x", {"a@x"}, "a@x"},
        {"unsorted", "b@x;a@x", {"a@x", "b@x"}, "a@x;b@x"},
        {"outer separators", ";a@x;b@x;", {"a@x", "b@x"}, "a@x;b@x"},
        // The empty entry sorts first, so joining drops it with the leading separators.
        {"two separators in a row", ";a;;b;", {"", "a", "b"}, "a;b"},
        {"empty", "", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Opened opened(row.recipients);
        EXPECT_EQ(opened.Entries(), row.entries);
        opened.Press("1");
        // With one entry, "a@x" is stored unchanged; with ";a@x;b@x;" the empty pieces at both
        // ends vanish, leaving "a@x;b@x".
        EXPECT_EQ(opened.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(opened.dialog.m_recipients, row.joined);
    }
}

TEST(DestinationDialog, CancelAndEscapeLeaveTheRecipients) {
    // Both ways out are tried on a dialog where "b@x" was already added, so they must also throw
    // away that change.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel button");
        Opened opened("a@x");
        opened.edit->setText(QStringLiteral("b@x"));
        opened.Press("1019");
        if (escape) {
            testing_support::SendKey(opened.edit, Qt::Key_Escape);
        } else {
            opened.Press("2");
        }
        EXPECT_EQ(opened.dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(opened.dialog.isVisible());
        // m_recipients keeps its opening value because only the OK path writes the list back.
        EXPECT_EQ(opened.dialog.m_recipients, "a@x");
    }
}

TEST(DestinationDialog, KeyboardAddsWithAltAAndEnterPressesOk) {
    Opened opened("");
    opened.edit->setFocus();
    opened.edit->setText(QStringLiteral("k@x"));
    // Alt+A reaches Add through the "&A" mnemonic in its caption; the helper waits until that
    // button has been clicked.
    ASSERT_TRUE(testing_support::SendKeyAndWaitForClick(
        opened.edit, Qt::Key_A, Qt::AltModifier,
        opened.dialog.findChild<QPushButton*>(QStringLiteral("1019"))));
    EXPECT_EQ(opened.Entries(), (QStringList{"k@x"}));
    // Return in the edit is taken by the default OK button here because the edit is empty after
    // the add.
    testing_support::SendKey(opened.edit, Qt::Key_Return);
    EXPECT_EQ(opened.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(opened.dialog.m_recipients, "k@x");
}

// Enter in the address field while it holds text adds the address as Add does and keeps the
// dialog open; with the field empty (or blank) Enter is OK.
TEST(DestinationDialog, EnterInTheAddressFieldAddsWhileItHoldsText) {
    // Return and keypad Enter send different key codes, so each is tried on its own fresh dialog.
    for (const int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "keypad Enter");
        Opened opened("b@x");
        opened.edit->setFocus();
        // The address is typed key by key, so the edit's text comes from real key events rather
        // than setText.
        for (const QChar c : QStringLiteral("a@x")) {
            testing_support::SendKey(opened.edit, c.unicode(), Qt::NoModifier, QString(c));
        }
        ASSERT_EQ(opened.edit->text(), QStringLiteral("a@x"));
        testing_support::SendKey(opened.edit, enter);
        EXPECT_TRUE(opened.dialog.isVisible());
        // A result of 0 means the dialog has not finished yet: Enter added the address instead of
        // accepting.
        EXPECT_EQ(opened.dialog.result(), 0);
        EXPECT_EQ(opened.Entries(), (QStringList{"a@x", "b@x"}));
        EXPECT_TRUE(opened.edit->text().isEmpty());
        EXPECT_EQ(opened.dialog.focusWidget(), opened.edit);

        // Two spaces count as empty after trimming, so this Enter accepts and stores the sorted
        // list.
        opened.edit->setText(QStringLiteral("  "));
        testing_support::SendKey(opened.edit, enter);
        EXPECT_EQ(opened.dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(opened.dialog.isVisible());
        EXPECT_EQ(opened.dialog.m_recipients, "a@x;b@x");
    }
}

}  // namespace
