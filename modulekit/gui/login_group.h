#pragma once

// The login group of the send-options dialogs: a user id (1023) and a masked password (1024).

class QGroupBox;
class QLineEdit;
class QWidget;

// The most characters each of the two takes.
inline constexpr int kLoginTextMax = 120;

// The group "認証" with its two labelled edits, limited to kLoginTextMax.
QGroupBox* NewLoginGroup(QWidget* parent, QLineEdit** userEdit, QLineEdit** passwordEdit);
