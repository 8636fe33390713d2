/*
 * Implements the mail server property dialog for both SMTP and POP3, shaped by a Kind that sets
 * the group title, a new task's port and whether an authentication box exists. The constructor
 * adds server, port, the optional box, account, password and retry rows to the base's upper area.
 * DoDataExchange moves them to and from the public members. TargetTestHolds and OkTestHolds carry
 * the rules for a server and for the credentials.
 */
#include "checks/mailcheck/gui/MailTaskDialog.h"

#include "modulekit/gui/server_text.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kServerMax = 128;
constexpr int kCredentialMax = 120;

}  // namespace

CMailTaskDialog::CMailTaskDialog(const Kind& kind, QWidget* parent)
    : CTaskDialogBase(parent), m_port(kind.port), m_authSwitch(kind.authSwitch) {
    auto* group = new QGroupBox(kind.groupTitle, this);
    auto* grid = new QGridLayout(group);
    m_serverEdit = new QLineEdit(group);
    m_serverEdit->setObjectName(QStringLiteral("1000"));
    platform::LimitTextLength(m_serverEdit, kServerMax);
    m_portEdit = new QLineEdit(group);
    m_portEdit->setObjectName(QStringLiteral("1018"));
    StyleNumberEdit(m_portEdit);
    m_accountEdit = new QLineEdit(group);
    m_accountEdit->setObjectName(QStringLiteral("1025"));
    platform::LimitTextLength(m_accountEdit, kCredentialMax);
    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setObjectName(QStringLiteral("1027"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    platform::LimitTextLength(m_passwordEdit, kCredentialMax);

    // The rows are counted, so the optional box pushes later rows down without a gap: the retry
    // row is 5 with the box and 4 without it.
    int row = 0;
    AddFieldRow(grid, row++, QStringLiteral("サーバー名 or IP アドレス"), m_serverEdit);
    AddFieldRow(grid, row++, QStringLiteral("ポート番号 (0～65535)"), m_portEdit);
    if (m_authSwitch) {
        m_authBox = new QCheckBox(QStringLiteral("SMTP 認証を使用する。(&M)"), group);
        m_authBox->setObjectName(QStringLiteral("1020"));
        grid->addWidget(m_authBox, row++, 0, 1, 5);
    }
    // AddFieldRow returns the label it made, and it is kept so EnableCredentials can disable it
    // with its edit.
    m_accountLabel = AddFieldRow(grid, row++, QStringLiteral("アカウント(&U)"), m_accountEdit);
    m_accountLabel->setObjectName(QStringLiteral("1003"));
    m_passwordLabel = AddFieldRow(grid, row++, QStringLiteral("パスワード(&L)"), m_passwordEdit);
    m_passwordLabel->setObjectName(QStringLiteral("1019"));
    AddRetryRow(grid, row);
    UpperArea()->addWidget(group);

    // Each change to the server text re-evaluates the enabled state, so TargetTestHolds is checked
    // while typing.
    connect(m_serverEdit, &QLineEdit::textChanged, this, &CMailTaskDialog::UpdateEnabled);
    connect(m_serverEdit, &QLineEdit::editingFinished, this,
            &CMailTaskDialog::OnServerEditingFinished);
    QLineEdit* retryEdit = findChild<QLineEdit*>(QStringLiteral("1002"));
    if (m_authBox != nullptr) {
        // The credentials follow the box however it changes, by click, key or data exchange.
        connect(m_authBox, &QCheckBox::toggled, this, &CMailTaskDialog::EnableCredentials);
        connect(m_authBox, &QCheckBox::clicked, this, &CMailTaskDialog::OnClickCheckBox);
        // The credentials start disabled; if a data exchange later ticks the box, toggled enables
        // them again.
        EnableCredentials(false);
        ArrangeTabOrder(
            {m_serverEdit, m_portEdit, m_authBox, m_accountEdit, m_passwordEdit, retryEdit});
    } else {
        ArrangeTabOrder({m_serverEdit, m_portEdit, m_accountEdit, m_passwordEdit, retryEdit});
    }
}

// The server edit reports losing the focus while the base class destroys it.
CMailTaskDialog::~CMailTaskDialog() { m_serverEdit->disconnect(this); }

void CMailTaskDialog::EnableCredentials(bool enabled) {
    for (QWidget* control :
         {static_cast<QWidget*>(m_accountLabel), static_cast<QWidget*>(m_accountEdit),
          static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_passwordEdit)}) {
        control->setEnabled(enabled);
    }
}

void CMailTaskDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_serverEdit, m_server, kServerMax);
    if (dx.reading() && dx.ok()) {
        // Blanks are removed only after a successful read, so the stored server matches what
        // TargetTestHolds tested.
        m_server = RemoveBlanks(m_server);
    }
    // Port 0 is accepted here, unlike the 1 to 65535 that an HTTP URL allows.
    dx.Unsigned(m_portEdit, m_port, 0, 65535);
    // Without the box m_useAuth keeps its default false, and OkTestHolds ignores it when there is
    // no switch.
    if (m_authBox != nullptr) {
        dx.Check(m_authBox, m_useAuth);
    }
    dx.Text(m_accountEdit, m_account, kCredentialMax);
    dx.Text(m_passwordEdit, m_password, kCredentialMax);
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
}

bool CMailTaskDialog::TargetTestHolds() const {
    // Reads the edit itself rather than m_server, so the test follows typing before any exchange;
    // a server of only blanks fails.
    return !WithoutBlanks(m_serverEdit->text()).isEmpty();
}

bool CMailTaskDialog::OkTestHolds() {
    // With the switch off, the credentials are cleared and never saved. Without a switch, both are
    // always required.
    if (m_authSwitch && !m_useAuth) {
        m_account.clear();
        m_password.clear();
        return true;
    }
    if (m_account.empty() || m_password.empty()) {
        RefuseOk(QStringLiteral("入力項目が不足しています。"));
        return false;
    }
    return true;
}

void CMailTaskDialog::OnServerEditingFinished() {
    const QString text = m_serverEdit->text();
    const QString cleaned = WithoutBlanks(text);
    // Calls setText only when blanks were found, which avoids a needless textChanged and cursor
    // reset.
    if (cleaned != text) {
        m_serverEdit->setText(cleaned);
    }
}
