#pragma once

// The login group of the send-options dialogs: a user id (1023) and a masked password (1024).

class QGroupBox;
class QLineEdit;
class QString;
class QWidget;

// The most characters each of the two takes.
inline constexpr int kLoginTextMax = 120;

// The group "認証" with its two labelled edits, limited to kLoginTextMax.
QGroupBox* NewLoginGroup(QWidget* parent, QLineEdit** userEdit, QLineEdit** passwordEdit);

// Reading the group at OK: true when both texts can go on the wire as typed
// (IsSendableCredential). Otherwise shows UnsendableLoginMessage, puts the focus on the offending
// edit with its text selected and returns false, so the dialog stays open.
bool AcceptLoginTexts(QWidget* dialog, QLineEdit* userEdit, QLineEdit* passwordEdit);
QString UnsendableLoginMessage();
