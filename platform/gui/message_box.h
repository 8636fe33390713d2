#pragma once

// Modal message boxes with the icon, buttons and default button the caller names; the standard
// button texts come from the loaded translation.

#include <QString>

class QWidget;

namespace platform {

enum class MessageIcon { None, Information, Exclamation, Stop, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Shows text with caption over parent and waits for the answer. defaultButton counts the buttons
// from 0 in the order named (OkCancel: 1 is Cancel); out of range picks the first. Closing the box
// answers Cancel where there is one, else OK or No.
MessageAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                             MessageIcon icon, MessageButtons buttons, int defaultButton = 0);

}  // namespace platform
