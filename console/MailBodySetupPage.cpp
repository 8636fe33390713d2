/*
 * Edits the alert mail template as one settings page: OnInitPage reads the template file into
 * m_subject and the body edit, and OnPageOk reads both back and writes the file. The subject
 * travels through UpdateData and the DataExchange length check, while the body moves directly
 * between the edit and the template, converting line ends in each direction. Two buttons insert
 * the "%DATE%" and "%REPORT%" placeholders at the body's caret.
 */
#include "console/MailBodySetupPage.h"

#include "common/app_directory.h"
#include "console/SelectAllEdit.h"
#include "console/core/alert_mail.h"
#include "console/core/mail_template.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Used both as the edit's input limit and as the DataExchange limit, so the two always match.
constexpr int kSubjectMaxCharacters = 64;

void ShowFileError(QWidget* parent, const std::string& error) {
    platform::ShowMessageBox(parent, QString::fromStdString(error), platform::ApplicationTitle(),
                             platform::MessageIcon::Stop, platform::MessageButtons::Ok);
}

// The edit holds LF line ends; the template's body in memory has CR LF.
QString BodyForEdit(const std::string& body) {
    QString text = QString::fromStdString(body);
    // Every CR is removed, not only those before LF, so "a\r\nb" becomes "a\nb" and a lone CR
    // inside a line is dropped as well.
    text.remove(u'\r');
    return text;
}

}  // namespace

CMailBodySetupPage::CMailBodySetupPage(QWidget* parent)
    : CSettingsPage(QStringLiteral("通知文"), parent),
      m_path(GetAppDirectory() + std::string(kMailTemplateFile)) {
    // Pairs the template file with its backup file in the app directory through the base page's
    // UseBackup.
    UseBackup(m_path, GetAppDirectory() + std::string(kMailTemplateBackupFile));

    auto* subjectGroup = new QGroupBox(QStringLiteral("メールの件名(&S)"), this);
    m_subjectEdit = new QLineEdit(subjectGroup);
    m_subjectEdit->setObjectName(QStringLiteral("1035"));
    platform::LimitTextLength(m_subjectEdit, kSubjectMaxCharacters);
    auto* subjectLayout = new QVBoxLayout(subjectGroup);
    subjectLayout->addWidget(new QLabel(QStringLiteral(
        "通知メールの件名は自動で設定されます。\nここで入力した内容を自動設定された件名に追加する"
        "事が出来ます。\n   例) ”Korvane 障害通知メール : ここで入力した内容” です。")));
    subjectLayout->addWidget(m_subjectEdit);

    auto* bodyGroup = new QGroupBox(QStringLiteral("メール本文(&B)"), this);
    m_bodyEdit = new CSelectAllEdit(bodyGroup);
    m_bodyEdit->setObjectName(QStringLiteral("1025"));
    m_bodyEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus out of the body instead of typing a tab character.
    m_bodyEdit->setTabChangesFocus(true);
    auto* dateButton = new QPushButton(QStringLiteral("送信日時の置換文字を追加(&D)"), bodyGroup);
    dateButton->setObjectName(QStringLiteral("1026"));
    // With autoDefault off, a focused placeholder button does not become the dialog's default
    // button.
    dateButton->setAutoDefault(false);
    auto* reportButton =
        new QPushButton(QStringLiteral("障害情報詳細の置換文字を追加(&R)"), bodyGroup);
    reportButton->setObjectName(QStringLiteral("1028"));
    reportButton->setAutoDefault(false);
    auto* bodyLayout = new QVBoxLayout(bodyGroup);
    bodyLayout->addWidget(
        new QLabel(QStringLiteral("障害検知時に送信されるメールの本文を入力して下さい。")));
    bodyLayout->addWidget(m_bodyEdit, 1);
    bodyLayout->addWidget(dateButton);
    bodyLayout->addWidget(reportButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(subjectGroup);
    layout->addWidget(bodyGroup, 1);

    connect(dateButton, &QPushButton::clicked, this,
            [this] { InsertPlaceholder(QStringLiteral("%DATE%")); });
    connect(reportButton, &QPushButton::clicked, this,
            [this] { InsertPlaceholder(QStringLiteral("%REPORT%")); });
}

bool CMailBodySetupPage::UpdateData(bool reading) {
    platform::DataExchange exchange(this, reading ? platform::DataExchange::Direction::FromControls
                                                  : platform::DataExchange::Direction::ToControls);
    // Reading copies the edit into m_subject and writing copies m_subject into the edit; the same
    // limit is passed in both directions.
    exchange.Text(m_subjectEdit, m_subject, kSubjectMaxCharacters);
    return exchange.ok();
}

void CMailBodySetupPage::OnInitPage() {
    MailTemplate mailTemplate;
    std::string error;
    // On failure the error is shown, but the page still fills its controls from mailTemplate as
    // the load left it.
    if (!LoadMailTemplate(m_path, &mailTemplate, &error)) {
        ShowFileError(this, error);
    }
    m_subject = mailTemplate.subject;
    m_bodyEdit->setPlainText(BodyForEdit(mailTemplate.body));
    UpdateData(false);
}

void CMailBodySetupPage::OnPageOk() {
    UpdateData(true);
    MailTemplate mailTemplate;
    mailTemplate.subject = m_subject;
    // Lines of the edit become CR LF lines; nothing is added after the last one.
    mailTemplate.body =
        m_bodyEdit->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdString();
    std::string error;
    if (!SaveMailTemplate(m_path, mailTemplate, &error)) {
        ShowFileError(this, error);
    }
}

void CMailBodySetupPage::InsertPlaceholder(const QString& placeholder) {
    QTextCursor cursor = m_bodyEdit->textCursor();
    // textCursor() returns a copy, so setTextCursor is needed to put the moved position back into
    // the edit.
    cursor.insertText(placeholder);
    m_bodyEdit->setTextCursor(cursor);
    // Focus returns to the body from the clicked button, and the view scrolls to the new caret.
    m_bodyEdit->setFocus(Qt::OtherFocusReason);
    m_bodyEdit->ensureCursorVisible();
}
