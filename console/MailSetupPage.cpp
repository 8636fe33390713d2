/*
 * Edits the alert mail sender and recipients as one settings page: OnInitPage loads the mail
 * account file into m_sender and the recipient list, and OnPageOk writes them back. The sender
 * goes through UpdateData's length check, while the recipients move as one joined value through
 * CRecipientListEdit's SetJoined and Joined.
 */
#include "console/MailSetupPage.h"

#include "common/app_directory.h"
#include "console/core/alert_mail.h"
#include "console/core/mail_account.h"
#include "modulekit/gui/RecipientListEdit.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kSenderMaxCharacters = 128;

}  // namespace

CMailSetupPage::CMailSetupPage(QWidget* parent)
    : CSettingsPage(QStringLiteral("メールアドレス"), parent),
      m_path(GetAppDirectory() + std::string(kMailAccountFile)) {
    UseBackup(m_path, GetAppDirectory() + std::string(kMailAccountBackupFile));

    auto* senderGroup = new QGroupBox(QStringLiteral("送信元(&F)"), this);
    m_senderEdit = new QLineEdit(senderGroup);
    m_senderEdit->setObjectName(QStringLiteral("1004"));
    platform::LimitTextLength(m_senderEdit, kSenderMaxCharacters);
    auto* senderLayout = new QVBoxLayout(senderGroup);
    senderLayout->addWidget(new QLabel(QStringLiteral("通知メールを送信するメールアドレスです。")));
    senderLayout->addWidget(m_senderEdit);

    auto* recipientGroup = new QGroupBox(QStringLiteral("送信先(&T)"), this);
    m_recipients = new CRecipientListEdit("1034", "1007", "1008", recipientGroup);
    auto* recipientLayout = new QVBoxLayout(recipientGroup);
    recipientLayout->addWidget(new QLabel(QStringLiteral("送信先は複数登録できます。")));
    recipientLayout->addWidget(m_recipients, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(senderGroup);
    layout->addWidget(recipientGroup, 1);
}

bool CMailSetupPage::UpdateData(bool reading) {
    platform::DataExchange exchange(this, reading ? platform::DataExchange::Direction::FromControls
                                                  : platform::DataExchange::Direction::ToControls);
    // Same limit as the input limit set on the edit in the constructor.
    exchange.Text(m_senderEdit, m_sender, kSenderMaxCharacters);
    return exchange.ok();
}

void CMailSetupPage::OnInitPage() {
    // LoadMailAccount returns the account by value and gives this page no error to show.
    const MailAccount account = LoadMailAccount(m_path);
    m_sender = account.sender;
    m_recipients->SetJoined(account.recipients);
    UpdateData(false);
}

void CMailSetupPage::OnPageOk() {
    UpdateData(true);
    MailAccount account;
    // Surrounding whitespace is trimmed only on save, so a loaded sender is shown exactly as
    // stored.
    account.sender = QString::fromStdString(m_sender).trimmed().toStdString();
    account.recipients = m_recipients->Joined();
    SaveMailAccount(m_path, account);
}
