/*
 * Implements the HTTP task's property dialog on top of CTaskDialogBase. It adds URL and time-out
 * fields to the base's upper area and keeps m_server, m_port and m_urlValid in step with the URL
 * as it is typed. A button opens CHttpOptionsDialog for the POST and login values. DoDataExchange
 * moves the task fields between controls and members and hands retries, interval, texts and boxes
 * to the base helpers, while the free copy functions move the same members to and from a
 * CHttpTaskRecord.
 */
#include "checks/http/gui/HttpTaskDialog.h"

#include "checks/http/HttpTaskRecord.h"
#include "checks/http/gui/HttpOptionsDialog.h"
#include "checks/http/http_url.h"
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

// Serves as both the URL edit's typing limit and its exchange limit.
constexpr int kUrlMax = 260;

}  // namespace

CHttpTaskDialog::CHttpTaskDialog(QWidget* parent) : CTaskDialogBase(parent) {
    auto* group = new QGroupBox(QStringLiteral("HTML の基本設定"), this);
    auto* grid = new QGridLayout(group);
    m_urlEdit = new QLineEdit(group);
    m_urlEdit->setObjectName(QStringLiteral("1019"));
    m_urlEdit->setMinimumWidth(m_urlEdit->fontMetrics().horizontalAdvance('x') * 50);
    platform::LimitTextLength(m_urlEdit, kUrlMax);
    m_timeOutEdit = new QLineEdit(group);
    m_timeOutEdit->setObjectName(QStringLiteral("1003"));
    StyleNumberEdit(m_timeOutEdit);
    m_optionsButton = new QPushButton(QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"), group);
    m_optionsButton->setObjectName(QStringLiteral("1022"));
    AddFieldRow(grid, 0, QStringLiteral("URL"), m_urlEdit);
    AddFieldRow(grid, 1, QStringLiteral("タイムアウト (1～60秒)"), m_timeOutEdit,
                QStringLiteral("秒"));
    AddRetryRow(grid, 2);
    // Spans five columns of row 3, right-aligned, under the retry row at row 2.
    grid->addWidget(m_optionsButton, 3, 0, 1, 5, Qt::AlignRight);
    UpperArea()->addWidget(group);

    connect(m_urlEdit, &QLineEdit::textChanged, this, &CHttpTaskDialog::OnUrlChanged);
    connect(m_urlEdit, &QLineEdit::editingFinished, this, &CHttpTaskDialog::OnUrlEditingFinished);
    connect(m_optionsButton, &QPushButton::clicked, this, &CHttpTaskDialog::OnSendOptions);
    // The retry edit named 1002 is not a member of this class, so it is found by its object name.
    ArrangeTabOrder(
        {m_urlEdit, m_timeOutEdit, findChild<QLineEdit*>(QStringLiteral("1002")), m_optionsButton});
}

// The URL edit reports losing the focus while the base class destroys it.
CHttpTaskDialog::~CHttpTaskDialog() { m_urlEdit->disconnect(this); }

bool CHttpTaskDialog::ParseUrlToServer(const std::string& url) {
    HttpUrlParts parts;
    if (!SplitHttpUrl(url, &parts, nullptr) || parts.host.empty()) {
        return false;
    }
    // SplitHttpUrl gives a port from 1 to 65535 or the scheme's default, so the cast cannot wrap.
    m_port = static_cast<std::uint32_t>(parts.port);
    m_server = parts.host;
    return true;
}

void CHttpTaskDialog::OnInitDialog() {
    // Checks the loaded URL first, so m_urlValid, m_server and m_port reflect it before the base's
    // set-up runs.
    m_urlValid = ParseUrlToServer(m_url);
    CTaskDialogBase::OnInitDialog();
}

void CHttpTaskDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_urlEdit, m_url, kUrlMax);
    // Only after a successful read are blanks stripped and the URL split again, so m_server and
    // m_port follow the URL that OK stores.
    if (dx.reading() && dx.ok()) {
        m_url = RemoveBlanks(m_url);
        m_urlValid = ParseUrlToServer(m_url);
    }
    dx.Unsigned(m_timeOutEdit, m_timeOut, 1, 60);
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
}

void CHttpTaskDialog::OnUrlChanged() {
    // m_url follows each keystroke with its blanks removed, and UpdateEnabled then reads the new
    // m_urlValid.
    m_url = RemoveBlanks(m_urlEdit->text().toStdString());
    m_urlValid = ParseUrlToServer(m_url);
    UpdateEnabled();
}

void CHttpTaskDialog::OnUrlEditingFinished() {
    const QString text = m_urlEdit->text();
    // Rewrites the text only when it had blanks. setText emits textChanged, which runs
    // OnUrlChanged again on the cleaned text.
    const QString cleaned = WithoutBlanks(text);
    if (cleaned != text) {
        m_urlEdit->setText(cleaned);
    }
}

void CHttpTaskDialog::OnSendOptions() {
    // The options dialog works on copies, and they come back only on OK, so Cancel leaves every
    // field as it was.
    CHttpOptionsDialog options(this);
    options.m_userId = m_userId;
    options.m_password = m_password;
    options.m_usePost = m_usePost;
    // The parameters go into the options dialog only while POST is on. Ticking POST there after it
    // was off therefore starts from an empty edit.
    if (m_usePost) {
        options.m_postOption = m_postOption;
    }
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    m_userId = options.m_userId;
    m_password = options.m_password;
    m_usePost = options.m_usePost;
    // An unticked POST keeps the earlier parameters here; saving drops them.
    if (m_usePost) {
        m_postOption = options.m_postOption;
    }
}

void CopyRecordToDialog(const CHttpTaskRecord& record, CHttpTaskDialog& dialog) {
    CopyCommonRecordToDialog(record, dialog);
    dialog.m_server = record.m_server;
    dialog.m_port = static_cast<std::uint32_t>(record.m_port);
    dialog.m_timeOut = static_cast<std::uint32_t>(record.m_timeOut);
    dialog.m_url = record.m_url;
    // Any nonzero stored flag reads as POST on; saving writes back only 0 or 1.
    dialog.m_usePost = record.m_usePost != 0;
    dialog.m_postOption = record.m_postOption;
    dialog.m_userId = record.m_userId;
    dialog.m_password = record.m_password;
}

void CopyDialogToRecord(const CHttpTaskDialog& dialog, CHttpTaskRecord& record) {
    CopyCommonDialogToRecord(dialog, record);
    record.m_server = dialog.m_server;
    record.m_port = static_cast<int>(dialog.m_port);
    record.m_timeOut = static_cast<int>(dialog.m_timeOut);
    record.m_url = dialog.m_url;
    record.m_usePost = dialog.m_usePost ? 1 : 0;
    record.m_postOption = dialog.m_postOption;
    record.m_userId = dialog.m_userId;
    record.m_password = dialog.m_password;
}

int RunHttpTaskDialog(const ModuleGuiRequest& request, CHttpTaskRecord& record) {
    return RunTaskDialog<CHttpTaskDialog>(request, record);
}
