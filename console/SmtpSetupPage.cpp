/*
 * Shows the SMTP server list file as a reorderable list and keeps that file in step with the rows.
 * Adding or editing starts the mail sender program with a switch naming the server and waits for
 * its dialog. A saved new server is read back as the file's last listed name and appended to the
 * rows. Deleting removes the server's section and rewrites the list at once, while moving rows
 * only changes the widget until OK, when OnPageOk writes their order. The backup taken on first
 * show lets Cancel put the list file back.
 */
#include "console/SmtpSetupPage.h"

#include "common/app_directory.h"
#include "console/child_dialog.h"
#include "console/core/alert_mail.h"
#include "console/core/smtp_server_list.h"
#include "console/core/task_run.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <vector>

namespace {

// Built from the application directory and the program's file name; both the existence check and
// every start of the dialog use it.
std::string MailSenderPath() { return GetAppDirectory() + std::string(kMailSenderProgram); }

QPushButton* NewButton(const QString& text, const char* id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(id));
    // Not auto-default, so a focused list button does not become the default button that Enter
    // presses.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CSmtpSetupPage::CSmtpSetupPage(QWidget* parent)
    : CSettingsPage(QStringLiteral("SMTPサーバー設定"), parent),
      m_path(GetAppDirectory() + std::string(kSmtpServerListFile)) {
    // Only the paths are recorded here; the backup itself is taken when the page is first shown,
    // in EnsureInitialised.
    UseBackup(m_path, GetAppDirectory() + std::string(kSmtpListBackupFile));

    auto* group = new QGroupBox(QStringLiteral("SMTPサーバー(&S)"), this);
    m_list = new QListWidget(group);
    m_list->setObjectName(QStringLiteral("1010"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QPushButton* up = NewButton(QStringLiteral("上へ(&U)"), "1012", group);
    QPushButton* down = NewButton(QStringLiteral("下へ(&N)"), "1015", group);
    m_add = NewButton(QStringLiteral("追加(&A)"), "1013", group);
    QPushButton* remove = NewButton(QStringLiteral("削除(&D)"), "1014", group);
    m_edit = NewButton(QStringLiteral("ﾌﾟﾛﾊﾟﾃｨｰ(&P)"), "1016", group);

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral(
                        "SMTPサーバーは複数登録できます。\n障害検知時に優先順位の高い有効なSMTP"
                        "サーバーから順に選択し、\n障害検知メールの送信を試みます。")),
                    0, 0, 1, 2);
    // The list spans rows 1 to 6 beside the buttons in rows 1 to 5; row 6 stretches, so the
    // buttons stay packed at the top.
    grid->addWidget(m_list, 1, 0, 6, 1);
    grid->addWidget(up, 1, 1);
    grid->addWidget(down, 2, 1);
    grid->addWidget(m_add, 3, 1);
    grid->addWidget(remove, 4, 1);
    grid->addWidget(m_edit, 5, 1);
    grid->setRowStretch(6, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    connect(up, &QPushButton::clicked, this, &CSmtpSetupPage::MoveServerUp);
    connect(down, &QPushButton::clicked, this, &CSmtpSetupPage::MoveServerDown);
    connect(m_add, &QPushButton::clicked, this, &CSmtpSetupPage::AddServer);
    connect(remove, &QPushButton::clicked, this, &CSmtpSetupPage::DeleteServer);
    connect(m_edit, &QPushButton::clicked, this, &CSmtpSetupPage::EditServer);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CSmtpSetupPage::EditServer);
}

void CSmtpSetupPage::OnInitPage() {
    // Fills the rows in the order ReadSmtpServerList returns, which is the order WriteServerList
    // later writes back.
    for (const std::string& name : ReadSmtpServerList(m_path)) {
        m_list->addItem(QString::fromStdString(name));
    }
    // The server dialog belongs to the mail sender: without it there is nothing to start.
    std::error_code error;
    // The error-code overload is used, so a failed check counts as no sender instead of throwing.
    const bool haveSender = std::filesystem::is_regular_file(MailSenderPath(), error);
    m_add->setEnabled(haveSender);
    m_edit->setEnabled(haveSender);
}

void CSmtpSetupPage::OnPageOk() { WriteServerList(); }

bool CSmtpSetupPage::RunMailSender(const std::string& serverName) {
    // An empty name asks for a new server; otherwise the name goes inside the edit switch, e.g.
    // "mail1" gives "/EditSmtpInfo(mail1)".
    const std::string switchText =
        serverName.empty() ? std::string("/NewSmtpInfo") : "/EditSmtpInfo(" + serverName + ")";
    std::string error;
    // Exit code 0 means saved and 2 cancelled; a start failure shows the system's text, and any
    // other end falls through to the abnormal-end message.
    switch (RunChildDialog({MailSenderPath(), switchText}, &error)) {
        case ChildDialogEnd::Saved:
            return true;
        case ChildDialogEnd::Cancelled:
            return false;
        case ChildDialogEnd::StartFailed:
            platform::ShowMessageBox(this, QString::fromStdString(error),
                                     platform::ApplicationTitle(), platform::MessageIcon::Stop,
                                     platform::MessageButtons::Ok);
            return false;
        case ChildDialogEnd::Failed:
            break;
    }
    platform::ShowMessageBox(
        this,
        QString::fromUtf8(kAbnormalEndText.data(), static_cast<qsizetype>(kAbnormalEndText.size())),
        platform::ApplicationTitle(), platform::MessageIcon::Stop, platform::MessageButtons::Ok);
    return false;
}

void CSmtpSetupPage::AddServer() {
    if (!RunMailSender(std::string())) {
        return;
    }
    // The new server is taken to be the last name now listed in the file, and its new row becomes
    // current.
    m_list->addItem(QString::fromStdString(ReadLastListedServer(m_path)));
    m_list->setCurrentRow(m_list->count() - 1);
}

void CSmtpSetupPage::EditServer() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // The dialog cannot rename a server, so the list stays as it is.
    RunMailSender(selected.first()->text().toStdString());
}

void CSmtpSetupPage::DeleteServer() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = m_list->row(selected.first());
    // The section goes from the file first, and the list is rewritten right away rather than at
    // OK, so the file stops naming the removed server at once.
    DeleteSmtpServerSection(m_path, selected.first()->text().toStdString());
    // takeItem only detaches the item from the widget, so it must be deleted here.
    delete m_list->takeItem(row);
    if (m_list->count() > 0) {
        // The row above the removed one becomes current, or the new first row when the top one
        // went; e.g. removing row 3 selects row 2, and removing row 0 selects row 0.
        m_list->setCurrentRow(row > 0 ? row - 1 : 0);
    } else {
        // -1 clears the current row once the list is empty.
        m_list->setCurrentRow(-1);
    }
    WriteServerList();
}

void CSmtpSetupPage::MoveSelected(int step) {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = m_list->row(selected.first());
    const int target = row + step;
    // Moving the top row up or the bottom row down does nothing; e.g. with 4 rows, step 1 from row
    // 3 gives target 4 and returns.
    if (target < 0 || target >= m_list->count()) {
        return;
    }
    // Taking and reinserting moves the same item object, so its text is kept; the file gets the
    // new order only when WriteServerList runs at OK or after a delete.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_list->setCurrentRow(target);
}

void CSmtpSetupPage::MoveServerUp() { MoveSelected(-1); }

void CSmtpSetupPage::MoveServerDown() { MoveSelected(1); }

// Writes the names in the rows' current order, which becomes the order of the list file.
void CSmtpSetupPage::WriteServerList() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(m_list->count()));
    for (int row = 0; row < m_list->count(); ++row) {
        names.push_back(m_list->item(row)->text().toStdString());
    }
    WriteSmtpServerList(m_path, names);
}
