/*
 * Maps this program's icon and button choices onto QMessageBox, runs the box modally and maps the
 * clicked button back to a MessageAnswer. ButtonsOf fixes the order of the buttons, and
 * defaultButton indexes that order.
 */
#include "platform/gui/message_box.h"

#include <QMessageBox>

#include <vector>

namespace platform {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The order returned is the order defaultButton counts in; Ok and any unlisted value get the
// single OK button.
std::vector<QMessageBox::StandardButton> ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case MessageButtons::YesNo:
            return {QMessageBox::Yes, QMessageBox::No};
        case MessageButtons::YesNoCancel:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case MessageButtons::Ok:
            break;
    }
    return {QMessageBox::Ok};
}

}  // namespace

MessageAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                             MessageIcon icon, MessageButtons buttons, int defaultButton) {
    QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    const std::vector<QMessageBox::StandardButton> list = ButtonsOf(buttons);
    QMessageBox::StandardButtons flags;
    for (QMessageBox::StandardButton button : list) {
        flags |= button;
    }
    box.setStandardButtons(flags);
    // Traced: OkCancel with defaultButton 1 selects Cancel; 2 or -1 is out of range and selects
    // index 0, OK. The list is never empty, so index 0 always exists.
    const bool inRange = defaultButton >= 0 && defaultButton < static_cast<int>(list.size());
    box.setDefaultButton(list[inRange ? defaultButton : 0]);
    // Yes/No alone has no escape answer, like the boxes it stands for: Escape does nothing.
    if (buttons == MessageButtons::Ok) {
        box.setEscapeButton(QMessageBox::Ok);
    } else if (buttons != MessageButtons::YesNo) {
        box.setEscapeButton(QMessageBox::Cancel);
    }
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            break;
    }
    // OK, or any result not matched above, lands here; YesNo has no OK button, so under it such a
    // result reads as No.
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace platform
