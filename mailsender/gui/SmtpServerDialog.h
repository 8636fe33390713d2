#pragma once

// The dialog in which the operator enters a new SMTP server or changes one, with a connection
// test that logs in as a send would (POP3 first where set).

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CSmtpServerInfo;
namespace platform {
class DataExchange;
}

class CSmtpServerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSmtpServerDialog(QWidget* parent = nullptr);
    ~CSmtpServerDialog() override;

    // The ten values of a server; a name equal to the new-server marker opens the dialog for a
    // new server.
    std::string m_serverName;
    std::int32_t m_port = 25;
    bool m_useSmtpAuth = false;
    std::string m_smtpAccount;
    std::string m_smtpPassword;
    bool m_useSmtpAfterPop3 = false;
    std::string m_pop3Server;
    std::int32_t m_pop3Port = 110;
    std::string m_pop3Account;
    std::string m_pop3Password;
    bool m_editMode = false;
    bool m_namePresent = false;

    // The pause after the test's last line before the progress window closes (a seam for tests).
    std::uint32_t m_resultPauseMs = 1000;

    int exec() override;
    void accept() override;

private:
    void OnInitDialog();
    bool UpdateData(bool saveAndValidate);
    void DoDataExchange(platform::DataExchange& dx);
    void UpdateEnabled();
    void OnOptionClicked();
    void OnServerNameChange();
    void OnServerNameKillFocus();
    void OnTestConnection();
    // The missing-input rule of OK and the test; false after its message.
    bool InputComplete();
    // Runs work off the user-interface thread, which meanwhile only paints.
    bool RunInBackground(const std::function<bool()>& work);
    void PausePainting(std::uint32_t milliseconds);
    void ShowMessage(const QString& text, bool information);

    QLineEdit* m_nameEdit;
    QLineEdit* m_portEdit;
    QCheckBox* m_authBox;
    QLineEdit* m_smtpAccountEdit;
    QLineEdit* m_smtpPasswordEdit;
    QCheckBox* m_popBox;
    QLineEdit* m_pop3ServerEdit;
    QLineEdit* m_pop3PortEdit;
    QLineEdit* m_pop3AccountEdit;
    QLineEdit* m_pop3PasswordEdit;
    QPushButton* m_okButton;
    QPushButton* m_testButton;
    QLabel* m_authLabels[2];
    QLabel* m_popLabels[4];
};

// Copies the ten values between a server entry and the dialog.
void CopyInfoToDialog(const CSmtpServerInfo& info, CSmtpServerDialog& dialog);
void CopyDialogToInfo(const CSmtpServerDialog& dialog, CSmtpServerInfo& info);
