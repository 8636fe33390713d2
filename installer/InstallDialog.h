#pragma once

// The installer's one dialog: it asks for the folder and confirmation, runs the installation or
// the removal and shows how it ended.

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CInstallDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the folder browser over parent starting at start; the chosen folder, or empty.
    using FolderPicker =
        std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

    // packageDir: where the package files are (the installer's own folder, ending in "/"); in
    // uninstall mode the installation to remove.
    CInstallDialog(bool uninstallMode, std::string packageDir, QWidget* parent = nullptr);

    void SetFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }

    // The folder an installation goes into (what the user typed, once confirmed: absolute).
    const std::string& installFolder() const { return m_installFolder; }
    // Cleared once an uninstallation ran; a restart would follow on Windows, never here.
    bool noRestart() const { return m_noRestart; }

    static QString DialogCaption();

public slots:
    // Button 1: install or uninstall after the confirmation.
    void accept() override;
    // Button 2 and closing the window.
    void reject() override;

private:
    void OnBrowse();
    void InstallConfirmed();
    void UninstallConfirmed();
    void SetDescription(const QString& text);
    void ShowError(const std::string& text);
    // The controls of the waiting state, enabled or not.
    void EnableWaitingControls(bool enable);

    bool m_uninstallMode;
    std::string m_packageDir;
    std::string m_installFolder;
    bool m_noRestart = true;
    FolderPicker m_pickFolder;

    QLabel* m_description = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QCheckBox* m_noRestartBox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
