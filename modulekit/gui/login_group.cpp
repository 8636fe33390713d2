#include "modulekit/gui/login_group.h"

#include "common/credential.h"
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

bool AcceptLoginTexts(QWidget* dialog, QLineEdit* userEdit, QLineEdit* passwordEdit) {
    for (QLineEdit* edit : {userEdit, passwordEdit}) {
        if (!IsSendableCredential(edit->text().toStdString())) {
            platform::ShowMessageBox(dialog, UnsendableLoginMessage(), platform::ApplicationTitle(),
                                     platform::MessageIcon::Exclamation,
                                     platform::MessageButtons::Ok);
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return false;
        }
    }
    return true;
}

QString UnsendableLoginMessage() {
    return QStringLiteral(
        "ユーザーＩＤとパスワードには改行などの送信できない文字を使用できません。");
}
