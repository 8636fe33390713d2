/*
 * Tests ShowMessageBox by answering its modal box through a hook instead of a user. Answer
 * registers a one-shot callback that copies the box's icon, title, default button text and all
 * button texts into a Seen record. It then presses a button with the requested role, or rejects
 * the box when no button has that role. Each test then compares the returned MessageAnswer with
 * the recorded state. The tests check the Japanese button texts, the mapping of icons and answers,
 * and the Escape key.
 */
#include "platform/gui/message_box.h"

#include "tests/support/gui/gui_driver.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using testing_support::AnswerNextModal;

// Holds what the hook saw. icon starts at -1, which no QMessageBox::Icon value uses, so a box that
// never reached the hook is told apart from one showing NoIcon.
struct Seen {
    QString defaultText;
    QStringList buttonTexts;
    int icon = -1;
    QString caption;
};

// Notes what the box shows and presses the button with the given role.
void Answer(Seen* seen, QMessageBox::ButtonRole role) {
    AnswerNextModal("QMessageBox", [seen, role](QWidget* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        seen->icon = box->icon();
        seen->caption = box->windowTitle();
        // A box without a default button leaves defaultText empty.
        seen->defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QAbstractButton* pick = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen->buttonTexts << button->text();
            // If several buttons share the role, the last one wins, because pick is overwritten on
            // each match. Every button's text is recorded either way.
            if (box->buttonRole(button) == role) {
                pick = button;
            }
        }
        // With no matching role the box is rejected, so ShowMessageBox still returns and the test
        // fails on its answer instead of hanging.
        pick != nullptr ? pick->click() : box->reject();
    });
}

// A defaultButton of 1 on OkCancel makes the second button, Cancel, the default. Pressing the
// RejectRole button must come back as MessageAnswer::Cancel.
TEST(MessageBox, StandardButtonsAreJapaneseAndTheSecondCanBeDefault) {
    Seen seen;
    Answer(&seen, QMessageBox::RejectRole);
    const MessageAnswer answer =
        platform::ShowMessageBox(nullptr, QStringLiteral("本文"), QStringLiteral("Korvane 1.0"),
                                 MessageIcon::Question, MessageButtons::OkCancel, 1);
    EXPECT_EQ(answer, MessageAnswer::Cancel);
    EXPECT_TRUE(seen.buttonTexts.contains(QStringLiteral("キャンセル")))
        << seen.buttonTexts.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(seen.defaultText, QStringLiteral("キャンセル"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.caption, QStringLiteral("Korvane 1.0"));
}

// Each row sets the icon, the buttons and the index of the default button, names the role to
// press, and gives the expected answer, Qt icon and leading default text. For example, Stop maps
// to Critical and Exclamation maps to Warning. YesNo with index 1 makes "いいえ" (No) the default,
// while index 0 makes "はい" (Yes) the default.
TEST(MessageBox, AnswersAndIconsFollowTheCaller) {
    struct Row {
        const char* name;
        MessageIcon icon;
        MessageButtons buttons;
        int defaultButton;
        QMessageBox::ButtonRole press;
        MessageAnswer answer;
        QMessageBox::Icon qtIcon;
        const char* defaultText;
    } const rows[] = {
        {"information ok", MessageIcon::Information, MessageButtons::Ok, 0, QMessageBox::AcceptRole,
         MessageAnswer::Ok, QMessageBox::Information, "OK"},
        {"stop ok", MessageIcon::Stop, MessageButtons::Ok, 0, QMessageBox::AcceptRole,
         MessageAnswer::Ok, QMessageBox::Critical, "OK"},
        {"yes of yes/no, no default", MessageIcon::Question, MessageButtons::YesNo, 1,
         QMessageBox::YesRole, MessageAnswer::Yes, QMessageBox::Question, "いいえ"},
        {"no of yes/no", MessageIcon::Question, MessageButtons::YesNo, 0, QMessageBox::NoRole,
         MessageAnswer::No, QMessageBox::Question, "はい"},
        {"exclamation ok of ok/cancel", MessageIcon::Exclamation, MessageButtons::OkCancel, 0,
         QMessageBox::AcceptRole, MessageAnswer::Ok, QMessageBox::Warning, "OK"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seen seen;
        Answer(&seen, row.press);
        EXPECT_EQ(platform::ShowMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"),
                                           row.icon, row.buttons, row.defaultButton),
                  row.answer);
        EXPECT_EQ(seen.icon, row.qtIcon);
        // The translation adds the accelerator: "はい(&Y)".
        EXPECT_TRUE(seen.defaultText.startsWith(QString::fromUtf8(row.defaultText)))
            << seen.defaultText.toStdString();
    }
}

// With only an OK button, Escape closes the box and the answer is Ok.
TEST(MessageBox, EscapeOnAnOkBoxAnswersOk) {
    AnswerNextModal("QMessageBox",
                    [](QWidget* modal) { testing_support::SendKey(modal, Qt::Key_Escape); });
    EXPECT_EQ(platform::ShowMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"),
                                       MessageIcon::Information, MessageButtons::Ok),
              MessageAnswer::Ok);
}

}  // namespace
