#pragma once

// One page of the settings sheet. A page is set up the first time it is shown; only such a page
// takes part in OK and Cancel. A page that edits a settings file keeps a backup of it, so Cancel
// puts the file back as it was when the page was first shown.

#include "console/core/settings_backup.h"

#include <QWidget>

#include <memory>
#include <string>

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit CSettingsPage(const QString& caption, QWidget* parent = nullptr);
    ~CSettingsPage() override;

    const QString& caption() const { return m_caption; }
    bool initialised() const { return m_initialised; }

    // The first call takes the backup (file pages), then runs OnInitPage.
    void EnsureInitialised();
    // Moves values between the members and the controls; reading validates and returns false
    // (message shown, control focused) at the first bad value.
    virtual bool UpdateData(bool reading);
    // OK for a page that was shown: the page writes its settings, then its backup goes.
    void CommitPage();
    // Cancel for a page that was shown: its file as it was. False with what went wrong.
    bool CancelPage(QString* problem);

protected:
    // A page that edits realPath; backupName is the backup file in the program directory.
    void UseBackup(const std::string& realPath, const std::string& backupPath);
    virtual void OnInitPage() = 0;
    virtual void OnPageOk() = 0;

private:
    QString m_caption;
    std::unique_ptr<SettingsBackupFile> m_backup;
    bool m_initialised = false;
};
