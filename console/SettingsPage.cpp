/*
 * Runs a settings page's lifecycle: EnsureInitialised sets the page up once, taking the file
 * backup before OnInitPage. CommitPage and CancelPage act only on pages that were set up.
 * CommitPage lets the page write its values and then drops the backup. CancelPage restores the
 * file from the backup and, if that fails, builds a message naming the real file, the error and
 * the backup file.
 */
#include "console/SettingsPage.h"

CSettingsPage::CSettingsPage(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {}

CSettingsPage::~CSettingsPage() = default;

void CSettingsPage::UseBackup(const std::string& realPath, const std::string& backupPath) {
    m_backup = std::make_unique<SettingsBackupFile>(realPath, backupPath);
}

void CSettingsPage::EnsureInitialised() {
    if (m_initialised) {
        return;
    }
    // The flag is set before OnInitPage runs, so a nested call made during setup returns at once.
    m_initialised = true;
    if (m_backup) {
        // A backup the disk refuses is no reason to refuse the page: Cancel restores from
        // memory all the same.
        m_backup->Take();
    }
    OnInitPage();
}

bool CSettingsPage::UpdateData(bool) { return true; }

void CSettingsPage::CommitPage() {
    if (!m_initialised) {
        return;
    }
    OnPageOk();
    if (m_backup) {
        m_backup->Discard();
    }
}

bool CSettingsPage::CancelPage(QString* problem) {
    if (!m_initialised || !m_backup) {
        return true;
    }
    std::string error;
    if (m_backup->Restore(&error)) {
        return true;
    }
    if (problem != nullptr) {
        *problem =
            QStringLiteral("%1\n  (%2)\n  バックアップ: %3")
                .arg(QString::fromStdString(m_backup->realPath()), QString::fromStdString(error),
                     QString::fromStdString(m_backup->backupPath()));
    }
    return false;
}
