/*
 * Builds the ping task dialog and moves its values between the task record and the form. The
 * constructor puts the server and time-out rows above the shared block and makes the retry row
 * count echoes from 3 to 99, starting at 4. DoDataExchange moves the fields both ways and strips
 * blanks from a server it reads. The copy functions turn the stored retry count into the shown
 * number of echoes, which is one more, and back.
 */
#include "checks/ping/gui/PingTaskDialog.h"

#include "checks/ping/PingTaskRecord.h"
#include "modulekit/gui/task_dialog_run.h"
#include "modulekit/gui/server_text.h"
#include "modulekit/module_gui.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int kServerMax = 128;
constexpr std::uint32_t kMinEchoes = 3;
constexpr std::uint32_t kMaxEchoes = 99;
constexpr std::uint32_t kDefaultEchoes = 4;

// A stored value shown in an unsigned field; a damaged one shows as its nearest number, which
// the field's range then refuses.
std::uint32_t ShownUnsigned(std::int64_t value) {
    // Example: -5 shows as 0, and a value above 4294967295 shows as 4294967295.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

CPingTaskDialog::CPingTaskDialog(QWidget* parent) : CTaskDialogBase(parent) {
    SetRetryRange(kMinEchoes, kMaxEchoes, QStringLiteral("PING 試行回数 (3～99回)"));
    // A new task therefore shows 4 echoes, which CopyDialogToRecord stores as RetryCount 3.
    m_retryCount = kDefaultEchoes;
    auto* group = new QGroupBox(QStringLiteral("PING の基本設定"), this);
    auto* grid = new QGridLayout(group);
    m_serverEdit = new QLineEdit(group);
    m_serverEdit->setObjectName(QStringLiteral("1000"));
    platform::LimitTextLength(m_serverEdit, kServerMax);
    m_timeOutEdit = new QLineEdit(group);
    m_timeOutEdit->setObjectName(QStringLiteral("1003"));
    StyleNumberEdit(m_timeOutEdit);
    AddFieldRow(grid, 0, QStringLiteral("サーバー名 or IP アドレス"), m_serverEdit);
    AddFieldRow(grid, 1, QStringLiteral("PING タイムアウト (1～60秒)"), m_timeOutEdit,
                QStringLiteral("秒"));
    AddRetryRow(grid, 2);
    UpperArea()->addWidget(group);

    // Every change to the server text asks for the enabled state again.
    connect(m_serverEdit, &QLineEdit::textChanged, this, &CPingTaskDialog::UpdateEnabled);
    connect(m_serverEdit, &QLineEdit::editingFinished, this,
            &CPingTaskDialog::OnServerEditingFinished);
    // Tab goes from the server to the time-out, then to the child edit named "1002".
    ArrangeTabOrder({m_serverEdit, m_timeOutEdit, findChild<QLineEdit*>(QStringLiteral("1002"))});
}

// The server edit reports losing the focus while the base class destroys it.
CPingTaskDialog::~CPingTaskDialog() { m_serverEdit->disconnect(this); }

void CPingTaskDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_serverEdit, m_server, kServerMax);
    // Blanks are stripped only after a successful read; writing to the form shows the server as
    // stored.
    if (dx.reading() && dx.ok()) {
        m_server = RemoveBlanks(m_server);
    }
    // The time-out must lie between 1 and 60 seconds, the range its label shows.
    dx.Unsigned(m_timeOutEdit, m_timeOut, 1, 60);
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
}

bool CPingTaskDialog::TargetTestHolds() const {
    // Reads the live field rather than m_server, so a server of only blanks counts as empty before
    // any exchange.
    return !WithoutBlanks(m_serverEdit->text()).isEmpty();
}

// Runs when Return is pressed or the field loses focus, and shows the same stripped form that
// DoDataExchange stores.
void CPingTaskDialog::OnServerEditingFinished() {
    const QString text = m_serverEdit->text();
    const QString cleaned = WithoutBlanks(text);
    if (cleaned != text) {
        m_serverEdit->setText(cleaned);
    }
}

void CopyRecordToDialog(const CPingTaskRecord& record, CPingTaskDialog& dialog) {
    // Any nonzero stored flag shows as enabled.
    dialog.m_enableTask = record.m_enableTask != 0;
    dialog.m_server = record.m_server;
    dialog.m_interval = ShownUnsigned(record.m_interval);
    dialog.m_timeOut = ShownUnsigned(record.m_timeOut);
    // Summed in 64 bits, so a stored INT_MAX cannot overflow: RetryCount 3 shows as 4 echoes, and
    // a damaged -1 as 0.
    dialog.m_retryCount = ShownUnsigned(static_cast<std::int64_t>(record.m_retryCount) + 1);
    dialog.m_troubleAction = record.m_troubleAction;
    dialog.m_otherAccount = record.m_otherAccount;
    dialog.m_otherAlarm = record.m_otherAlarm;
    dialog.m_otherProgram = record.m_otherProgram;
}

void CopyDialogToRecord(const CPingTaskDialog& dialog, CPingTaskRecord& record) {
    record.m_enableTask = dialog.m_enableTask ? 1 : 0;
    record.m_server = dialog.m_server;
    record.m_interval = static_cast<int>(dialog.m_interval);
    record.m_timeOut = static_cast<int>(dialog.m_timeOut);
    // Echoes back to retries: 4 echoes store RetryCount 3.
    record.m_retryCount = static_cast<int>(dialog.m_retryCount) - 1;
    record.m_troubleAction = dialog.m_troubleAction;
    record.m_otherAccount = dialog.m_otherAccount;
    record.m_otherAlarm = dialog.m_otherAlarm;
    record.m_otherProgram = dialog.m_otherProgram;
}

int RunPingTaskDialog(const ModuleGuiRequest& request, CPingTaskRecord& record) {
    return RunTaskDialog<CPingTaskDialog>(request, record);
}
