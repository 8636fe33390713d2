#pragma once

// What an edit lets the user type: digits only, or at most a number of characters. Text set by
// the program is not cut, so a stored value that is too long still reaches the data exchange.

#include <QString>

class QLineEdit;

namespace platform {

// The edit accepts typed digits only (blanks and signs are refused too).
void SetDigitsOnly(QLineEdit* edit);

// Typing stops at maxCharacters characters as the user sees them (code points, not UTF-16 units).
void LimitTextLength(QLineEdit* edit, int maxCharacters);

// Characters as the user sees them: code points.
int CharacterCount(const QString& text);

}  // namespace platform
