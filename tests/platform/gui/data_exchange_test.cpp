/*
 * Drives DataExchange and the edit-input helpers through real Qt widgets. ReadShowing puts text
 * into the first edit of a TwoEdits dialog and arms AnswerNextMessageBox only when a refusal is
 * due. It then runs one read in the FromControls direction and returns the warning text shown, so
 * each table row checks value, success and message together. Other tests check that the first
 * refusal stops later reads and selects the bad edit, and that the caption defaults to the program
 * title. They also check that ToControls writes values unchecked, and that SetDigitsOnly and
 * LimitTextLength filter typed keys.
 */
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "tests/support/gui/gui_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using platform::DataExchange;
using testing_support::AnswerNextMessageBox;
using testing_support::SeenMessageBox;

// A dialog with two edits, exchanged in order: first, then second.
struct TwoEdits {
    QDialog dialog;
    // Both edits have the dialog as parent, so it owns them; dialog is declared first, so it
    // exists when they are made.
    QLineEdit* first = new QLineEdit(&dialog);
    QLineEdit* second = new QLineEdit(&dialog);
    TwoEdits() {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(first);
        layout->addWidget(second);
        // The dialog is shown before use, since the refusal test checks which widget gets focus.
        testing_support::ShowActive(&dialog);
    }
};

// Puts text into the first edit, runs read on it and returns the message it showed; a message is
// answered only when refused says one is due. ok tells whether the exchange succeeded.
QString ReadShowing(const QString& text, bool refused,
                    const std::function<void(DataExchange&, QLineEdit*)>& read, bool* ok) {
    TwoEdits edits;
    edits.first->setText(text);
    SeenMessageBox seen;
    if (refused) {
        // When no refusal is due, nothing is armed and seen stays empty, so accepted rows expect
        // an empty message.
        AnswerNextMessageBox(&seen);
    }
    DataExchange dx(&edits.dialog, DataExchange::Direction::FromControls);
    read(dx, edits.first);
    *ok = dx.ok();
    return seen.text;
}

struct UnsignedRow {
    const char* name;
    const char* text;
    std::uint32_t min;
    std::uint32_t max;
    bool accepted;
    std::uint32_t value;  // when accepted
    const char* message;  // when refused
};

TEST(DataExchange, UnsignedReadsDigitsWithBlanksAndRefusesEverythingElse) {
    // A well-formed number outside min..max, even one beyond 32 bits, gets the message naming the
    // range; anything other than ASCII digits with blanks around them gets the general message
    // asking for a positive integer.
    const UnsignedRow rows[] = {
        {"plain", "5", 1, 60, true, 5, ""},
        {"blanks around", " \t42 ", 1, 60, true, 42, ""},
        {"lower bound", "1", 1, 60, true, 1, ""},
        {"upper bound", "60", 1, 60, true, 60, ""},
        {"below", "0", 1, 60, false, 0, "1 から 60 までの整数を入力してください。"},
        {"above", "61", 1, 60, false, 0, "1 から 60 までの整数を入力してください。"},
        {"beyond 32 bits", "99999999999", 0, 65535, false, 0,
         "0 から 65535 までの整数を入力してください。"},
        {"empty", "", 1, 60, false, 0, "正の整数を入力してください。"},
        {"letters", "abc", 1, 60, false, 0, "正の整数を入力してください。"},
        {"trailing letter", "5x", 1, 60, false, 0, "正の整数を入力してください。"},
        {"minus sign", "-1", 0, 60, false, 0, "正の整数を入力してください。"},
        {"plus sign", "+1", 0, 60, false, 0, "正の整数を入力してください。"},
        {"inner blank", "1 2", 0, 60, false, 0, "正の整数を入力してください。"},
        {"full-width digits", "１２", 0, 60, false, 0, "正の整数を入力してください。"},
    };
    for (const UnsignedRow& row : rows) {
        SCOPED_TRACE(row.name);
        // 7 differs from every accepted value, so the last check shows whether a refused read
        // touched the field.
        std::uint32_t value = 7;
        bool ok = false;
        const QString message = ReadShowing(
            QString::fromUtf8(row.text), !row.accepted,
            [&](DataExchange& dx, QLineEdit* edit) { dx.Unsigned(edit, value, row.min, row.max); },
            &ok);
        EXPECT_EQ(ok, row.accepted);
        EXPECT_EQ(message.toStdString(), row.message);
        EXPECT_EQ(value, row.accepted ? row.value : 7u) << "a refused value leaves the field";
    }
}

// One leading sign is taken; two signs or letters get the general integer message, and -11 gets
// the range message.
TEST(DataExchange, SignedAcceptsOneSignAndNamesIntegersInItsMessage) {
    struct Row {
        const char* text;
        bool accepted;
        std::int32_t value;
        const char* message;
    } const rows[] = {
        {" -3 ", true, -3, ""},
        {"+4", true, 4, ""},
        {"--4", false, 0, "整数を入力してください。"},
        {"x", false, 0, "整数を入力してください。"},
        {"-11", false, 0, "-10 から 10 までの整数を入力してください。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::int32_t value = 0;
        bool ok = false;
        const QString message = ReadShowing(
            QString::fromUtf8(row.text), !row.accepted,
            [&](DataExchange& dx, QLineEdit* edit) { dx.Signed(edit, value, -10, 10); }, &ok);
        EXPECT_EQ(ok, row.accepted);
        EXPECT_EQ(message.toStdString(), row.message);
        if (row.accepted) {
            EXPECT_EQ(value, row.value);
        }
    }
}

TEST(DataExchange, TextLimitCountsCharactersAsTheUserSeesThem) {
    // The 128 emoji fill 256 UTF-16 units in the QString yet pass the limit of 128, so the count
    // is by character, not by QString::size().
    struct Row {
        const char* name;
        QString text;
        bool accepted;
    } const rows[] = {
        {"128 kanji", QString(128, QChar(0x3042)), true},
        {"129 kanji", QString(129, QChar(0x3042)), false},
        {"128 characters beyond the basic plane",
         QString::fromUcs4(std::u32string(128, U'\U0001F600').c_str(), 128), true},
        {"129 ascii", QString(129, u'a'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string value;
        bool ok = false;
        const QString message = ReadShowing(
            row.text, !row.accepted,
            [&](DataExchange& dx, QLineEdit* edit) { dx.Text(edit, value, 128); }, &ok);
        EXPECT_EQ(ok, row.accepted);
        if (row.accepted) {
            // The accepted text is stored as UTF-8.
            EXPECT_EQ(value, row.text.toStdString());
        } else {
            EXPECT_EQ(message, QStringLiteral("128 文字以内で入力してください。"));
        }
    }
}

TEST(DataExchange, RefusalStopsTheExchangeAndSelectsTheOffendingField) {
    TwoEdits edits;
    edits.first->setText(QStringLiteral("abc"));
    edits.second->setText(QStringLiteral("12"));
    // Focus starts on the second edit, so moving it to the first shows that the refusal did it.
    edits.second->setFocus();
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    DataExchange dx(&edits.dialog, DataExchange::Direction::FromControls, QStringLiteral("題"));
    std::uint32_t first = 1;
    std::uint32_t second = 1;
    dx.Unsigned(edits.first, first, 0, 100);
    // dx has already failed, so this read is skipped and second keeps 1, although "12" is valid.
    dx.Unsigned(edits.second, second, 0, 100);
    EXPECT_FALSE(dx.ok());
    EXPECT_EQ(second, 1u) << "fields after the refused one are not read";
    EXPECT_EQ(seen.caption, QStringLiteral("題"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(edits.dialog.focusWidget(), edits.first);
    EXPECT_EQ(edits.first->selectedText(), QStringLiteral("abc"));
}

TEST(DataExchange, MessagesCarryTheProgramTitleUnlessGivenACaption) {
    TwoEdits edits;
    SeenMessageBox seen;
    AnswerNextMessageBox(&seen);
    DataExchange dx(&edits.dialog, DataExchange::Direction::FromControls);
    std::uint32_t value = 0;
    // The empty first edit is refused, which raises the message whose caption is checked.
    dx.Unsigned(edits.first, value, 0, 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Korvane 1.0"));
}

TEST(DataExchange, WritingFillsControlsWithoutValidation) {
    TwoEdits edits;
    QCheckBox box(&edits.dialog);
    std::string text(300, 'a');
    std::uint32_t number = 0;  // out of the range below, yet shown
    bool ticked = true;
    DataExchange dx(&edits.dialog, DataExchange::Direction::ToControls);
    // 300 characters go in despite the limit of 10: writing applies no limit.
    dx.Text(edits.first, text, 10);
    dx.Unsigned(edits.second, number, 2, 9);
    dx.Check(&box, ticked);
    EXPECT_TRUE(dx.ok());
    EXPECT_EQ(edits.first->text().size(), 300);
    EXPECT_EQ(edits.second->text(), QStringLiteral("0"));
    EXPECT_TRUE(box.isChecked());
}

TEST(EditInput, DigitsOnlyRefusesTypedNonDigits) {
    TwoEdits edits;
    platform::SetDigitsOnly(edits.first);
    edits.first->setFocus();
    // Only the typed digits 1 and 2 are kept; the letter and the minus sign are dropped.
    testing_support::SendKey(edits.first, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    testing_support::SendKey(edits.first, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    testing_support::SendKey(edits.first, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    testing_support::SendKey(edits.first, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    EXPECT_EQ(edits.first->text(), QStringLiteral("12"));
}

TEST(EditInput, LengthLimitStopsTypingButKeepsTextSetByTheProgram) {
    TwoEdits edits;
    platform::LimitTextLength(edits.first, 3);
    edits.first->setFocus();
    for (const char* key : {"あ", "い", "う", "え"}) {
        // Key code 0 with kana text: the limit counts the typed text itself, so the fourth
        // character is refused.
        testing_support::SendKey(edits.first, 0, Qt::NoModifier, QString::fromUtf8(key));
    }
    EXPECT_EQ(edits.first->text(), QStringLiteral("あいう"));
    // Text set by the program beyond the limit is kept in full.
    edits.first->setText(QStringLiteral("abcdef"));
    EXPECT_EQ(edits.first->text(), QStringLiteral("abcdef"));
}

}  // namespace
