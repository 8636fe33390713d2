#pragma once

// The login group of the send-options dialogs: a user id (1023) and a masked password (1024).

#include <string>

class QGroupBox;
class QLineEdit;
class QString;
class QWidget;

namespace platform {
class DataExchange;
}

// The most characters each of the two takes.
inline constexpr int kLoginTextMax = 120;

// The group "認証" with its two labelled edits, limited to kLoginTextMax.
QGroupBox* NewLoginGroup(QWidget* parent, QLineEdit** userEdit, QLineEdit** passwordEdit);
// Moves the user id and password between the group's edits and the fields. Reading refuses,
// after the length limits, a value that is not IsSendableCredential, with
// kUnsendableCredentialText.
void ExchangeLogin(platform::DataExchange& dx, QLineEdit* userEdit, std::string& userId,
                   QLineEdit* passwordEdit, std::string& password);
