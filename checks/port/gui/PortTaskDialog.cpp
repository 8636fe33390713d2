/*
 * Builds the port task dialog, with server and port rows above the shared block, and moves its
 * values between the form and the task record. DoDataExchange strips blanks from a server it reads
 * and checks the port, last of all, against 0 to 65535. The copy functions pass the common fields
 * through the shared helpers and copy the server and port directly.
 */
#include "checks/port/gui/PortTaskDialog.h"

#include "checks/port/PortTaskRecord.h"
#include "modulekit/gui/server_text.h"
#include "modulekit/gui/task_dialog_run.h"
#include "modulekit/module_gui.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kServerMax = 128;

}  // namespace

CPortTaskDialog::CPortTaskDialog(QWidget* parent) : CTaskDialogBase(parent) {
    auto* group = new QGroupBox(QStringLiteral("PORT の基本設定"), this);
    auto* grid = new QGridLayout(group);
    m_serverEdit = new QLineEdit(group);
    m_serverEdit->setObjectName(QStringLiteral("1000"));
    platform::LimitTextLength(m_serverEdit, kServerMax);
    m_portEdit = new QLineEdit(group);
    m_portEdit->setObjectName(QStringLiteral("1018"));
    StyleNumberEdit(m_portEdit);
    AddFieldRow(grid, 0, QStringLiteral("サーバー名 or IP アドレス"), m_serverEdit);
    AddFieldRow(grid, 1, QStringLiteral("ポート番号 (0～65535)"), m_portEdit);
    AddRetryRow(grid, 2);
    UpperArea()->addWidget(group);

    // Every change to the server text asks for the enabled state again.
    connect(m_serverEdit, &QLineEdit::textChanged, this, &CPortTaskDialog::UpdateEnabled);
    connect(m_serverEdit, &QLineEdit::editingFinished, this,
            &CPortTaskDialog::OnServerEditingFinished);
    // Tab goes from the server to the port, then to the child edit named "1002".
    ArrangeTabOrder({m_serverEdit, m_portEdit, findChild<QLineEdit*>(QStringLiteral("1002"))});
}

// The server edit reports losing the focus while the base class destroys it.
CPortTaskDialog::~CPortTaskDialog() { m_serverEdit->disconnect(this); }

void CPortTaskDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_serverEdit, m_server, kServerMax);
    // Blanks are stripped only after a successful read; writing to the form shows the server as
    // stored.
    if (dx.reading() && dx.ok()) {
        m_server = RemoveBlanks(m_server);
    }
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
    // 0 to 65535, the same range ConnectOnce lets through.
    dx.Unsigned(m_portEdit, m_port, 0, 65535);
}

bool CPortTaskDialog::TargetTestHolds() const {
    // Reads the live field rather than m_server, so a server of only blanks counts as empty before
    // any exchange.
    return !WithoutBlanks(m_serverEdit->text()).isEmpty();
}

// Runs when Return is pressed or the field loses focus, and shows the same stripped form that
// DoDataExchange stores.
void CPortTaskDialog::OnServerEditingFinished() {
    const QString text = m_serverEdit->text();
    const QString cleaned = WithoutBlanks(text);
    if (cleaned != text) {
        m_serverEdit->setText(cleaned);
    }
}

void CopyRecordToDialog(const CPortTaskRecord& record, CPortTaskDialog& dialog) {
    CopyCommonRecordToDialog(record, dialog);
    dialog.m_server = record.m_server;
    // Stored ports from 0 to 65535 pass through the casts in both directions unchanged.
    dialog.m_port = static_cast<std::uint32_t>(record.m_port);
}

void CopyDialogToRecord(const CPortTaskDialog& dialog, CPortTaskRecord& record) {
    CopyCommonDialogToRecord(dialog, record);
    record.m_server = dialog.m_server;
    record.m_port = static_cast<int>(dialog.m_port);
}

int RunPortTaskDialog(const ModuleGuiRequest& request, CPortTaskRecord& record) {
    return RunTaskDialog<CPortTaskDialog>(request, record);
}
