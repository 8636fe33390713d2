/*
 * Builds the FTP task dialog's upper area on CTaskDialogBase and keeps m_server and m_port
 * following the URL: they change whenever the URL splits with SplitFtpUrl and keep their last
 * values when it does not. The URL is split again on opening, on each keystroke and on reading the
 * controls, and m_urlValid holds the last outcome for TargetTestHolds. The login and transfer
 * flags change only through the options dialog, and only on its OK. The free functions copy
 * between dialog and CFtpTaskRecord and run the dialog through RunTaskDialog.
 */
#include "checks/ftp/gui/FtpTaskDialog.h"

#include "checks/ftp/FtpTaskRecord.h"
#include "checks/ftp/ftp_url.h"
#include "checks/ftp/gui/FtpOptionsDialog.h"
#include "modulekit/gui/server_text.h"
#include "modulekit/gui/task_dialog_run.h"
#include "modulekit/module_gui.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bounds both what the edit accepts while typing and what the exchange reads.
constexpr int kUrlMax = 260;

}  // namespace

CFtpTaskDialog::CFtpTaskDialog(QWidget* parent) : CTaskDialogBase(parent) {
    auto* group = new QGroupBox(QStringLiteral("FTP の基本設定"), this);
    auto* grid = new QGridLayout(group);
    m_urlEdit = new QLineEdit(group);
    m_urlEdit->setObjectName(QStringLiteral("1019"));
    m_urlEdit->setMinimumWidth(m_urlEdit->fontMetrics().horizontalAdvance('x') * 50);
    platform::LimitTextLength(m_urlEdit, kUrlMax);
    m_optionsButton = new QPushButton(QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"), group);
    m_optionsButton->setObjectName(QStringLiteral("1022"));
    AddFieldRow(grid, 0, QStringLiteral("URL"), m_urlEdit);
    AddRetryRow(grid, 1);
    grid->addWidget(m_optionsButton, 2, 0, 1, 5, Qt::AlignRight);
    UpperArea()->addWidget(group);

    connect(m_urlEdit, &QLineEdit::textChanged, this, &CFtpTaskDialog::OnUrlChanged);
    connect(m_urlEdit, &QLineEdit::editingFinished, this, &CFtpTaskDialog::OnUrlEditingFinished);
    connect(m_optionsButton, &QPushButton::clicked, this, &CFtpTaskDialog::OnSendOptions);
    ArrangeTabOrder({m_urlEdit, findChild<QLineEdit*>(QStringLiteral("1002")), m_optionsButton});
}

// The URL edit reports losing the focus while the base class destroys it.
CFtpTaskDialog::~CFtpTaskDialog() { m_urlEdit->disconnect(this); }

// On failure m_server and m_port are left untouched, so a URL that does not split keeps the last
// good server; on success the port is the URL's or 21.
bool CFtpTaskDialog::ParseUrlToServer(const std::string& url) {
    FtpUrlParts parts;
    if (!SplitFtpUrl(url, &parts, nullptr)) {
        return false;
    }
    m_port = static_cast<std::uint32_t>(parts.port);
    m_server = parts.host;
    return true;
}

// Splitting before the base class's initialisation means a stored URL that does not split starts
// the dialog invalid, while server and port keep the record's values.
void CFtpTaskDialog::OnInitDialog() {
    m_urlValid = ParseUrlToServer(m_url);
    CTaskDialogBase::OnInitDialog();
}

void CFtpTaskDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_urlEdit, m_url, kUrlMax);
    // Only a successful read is cleaned and split, so m_url then holds the blank-free form, the
    // one that is split and saved.
    if (dx.reading() && dx.ok()) {
        m_url = RemoveBlanks(m_url);
        m_urlValid = ParseUrlToServer(m_url);
    }
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
}

// Only m_url is cleaned here; the edit keeps the text as typed until editing finishes.
void CFtpTaskDialog::OnUrlChanged() {
    m_url = RemoveBlanks(m_urlEdit->text().toStdString());
    m_urlValid = ParseUrlToServer(m_url);
    UpdateEnabled();
}

void CFtpTaskDialog::OnUrlEditingFinished() {
    const QString text = m_urlEdit->text();
    const QString cleaned = WithoutBlanks(text);
    // setText fires textChanged and so OnUrlChanged; comparing first skips that when removing
    // blanks would change nothing.
    if (cleaned != text) {
        m_urlEdit->setText(cleaned);
    }
}

// The options dialog works on copies: Cancel leaves every field of this dialog as it was.
void CFtpTaskDialog::OnSendOptions() {
    CFtpOptionsDialog options(this);
    options.m_userId = m_userId;
    options.m_password = m_password;
    options.m_usePassive = m_usePassive;
    options.m_putTest = m_putTest;
    options.m_delTest = m_delTest;
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    m_userId = options.m_userId;
    m_password = options.m_password;
    m_usePassive = options.m_usePassive;
    m_putTest = options.m_putTest;
    m_delTest = options.m_delTest;
}

// The record keeps the flags as ints; any nonzero value becomes true.
void CopyRecordToDialog(const CFtpTaskRecord& record, CFtpTaskDialog& dialog) {
    CopyCommonRecordToDialog(record, dialog);
    dialog.m_server = record.m_server;
    dialog.m_port = static_cast<std::uint32_t>(record.m_port);
    dialog.m_url = record.m_url;
    dialog.m_usePassive = record.m_usePassive != 0;
    dialog.m_putTest = record.m_putTest != 0;
    dialog.m_delTest = record.m_delTest != 0;
    dialog.m_userId = record.m_userId;
    dialog.m_password = record.m_password;
}

// Flags go back as 1 or 0, whatever nonzero value the record held before.
void CopyDialogToRecord(const CFtpTaskDialog& dialog, CFtpTaskRecord& record) {
    CopyCommonDialogToRecord(dialog, record);
    record.m_server = dialog.m_server;
    record.m_port = static_cast<int>(dialog.m_port);
    record.m_url = dialog.m_url;
    record.m_usePassive = dialog.m_usePassive ? 1 : 0;
    record.m_putTest = dialog.m_putTest ? 1 : 0;
    record.m_delTest = dialog.m_delTest ? 1 : 0;
    record.m_userId = dialog.m_userId;
    record.m_password = dialog.m_password;
}

int RunFtpTaskDialog(const ModuleGuiRequest& request, CFtpTaskRecord& record) {
    return RunTaskDialog<CFtpTaskDialog>(request, record);
}
