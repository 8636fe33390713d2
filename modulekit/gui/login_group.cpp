/*
 * Builds the two-edit login group and moves its text to and from std::string fields through a
 * platform::DataExchange. NewLoginGroup hands the edits back through its out-parameters, and
 * ExchangeLogin needs them; both apply the same kLoginTextMax limit.
 */
#include "modulekit/gui/login_group.h"

#include "common/credential.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

QGroupBox* NewLoginGroup(QWidget* parent, QLineEdit** userEdit, QLineEdit** passwordEdit) {
    auto* group = new QGroupBox(QStringLiteral("認証"), parent);
    auto* grid = new QGridLayout(group);
    *userEdit = new QLineEdit(group);
    (*userEdit)->setObjectName(QStringLiteral("1023"));
    // The edit caps typing at kLoginTextMax, and dx.Text in ExchangeCredential checks the same
    // limit again when reading.
    platform::LimitTextLength(*userEdit, kLoginTextMax);
    *passwordEdit = new QLineEdit(group);
    (*passwordEdit)->setObjectName(QStringLiteral("1024"));
    (*passwordEdit)->setEchoMode(QLineEdit::Password);
    platform::LimitTextLength(*passwordEdit, kLoginTextMax);
    grid->addWidget(new QLabel(QStringLiteral("ユーザーＩＤ"), group), 0, 0);
    grid->addWidget(*userEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("パスワード"), group), 1, 0);
    grid->addWidget(*passwordEdit, 1, 1);
    return group;
}

namespace {

void ExchangeCredential(platform::DataExchange& dx, QLineEdit* edit, std::string& value) {
    dx.Text(edit, value, kLoginTextMax);
    // The sendability check runs only when reading from the edit and only while the exchange is
    // still ok, so a value already refused for its length gets one refusal, not two.
    if (dx.reading() && dx.ok() && !IsSendableCredential(value)) {
        dx.Refuse(edit, QString::fromUtf8(kUnsendableCredentialText));
    }
}

}  // namespace

void ExchangeLogin(platform::DataExchange& dx, QLineEdit* userEdit, std::string& userId,
                   QLineEdit* passwordEdit, std::string& password) {
    ExchangeCredential(dx, userEdit, userId);
    ExchangeCredential(dx, passwordEdit, password);
}
