#pragma once

// The property dialog of a mail server task: server, port, account and password (behind an
// authentication switch for SMTP) and retries above the common block. OK needs a server, and
// needs both credentials whenever they are used.

#include "modulekit/gui/TaskDialogBase.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;

class CMailTaskDialog : public CTaskDialogBase {
    Q_OBJECT
public:
    struct Kind {
        QString groupTitle;  // "SMTP の基本設定"
        std::uint32_t port;  // of a new task
        bool authSwitch;     // the credentials are used only while 1020 is ticked
    };

    CMailTaskDialog(const Kind& kind, QWidget* parent);
    ~CMailTaskDialog() override;

    std::string m_server = "localhost";
    std::uint32_t m_port;
    bool m_useAuth = false;
    std::string m_account;
    std::string m_password;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    // A server name with its blanks removed must remain.
    bool TargetTestHolds() const override;
    // Unused credentials are emptied; used ones must both be there.
    bool OkTestHolds() override;

private:
    void OnServerEditingFinished();
    void EnableCredentials(bool enabled);

    bool m_authSwitch;
    QLineEdit* m_serverEdit;
    QLineEdit* m_portEdit;
    QCheckBox* m_authBox = nullptr;
    QLabel* m_accountLabel;
    QLineEdit* m_accountEdit;
    QLabel* m_passwordLabel;
    QLineEdit* m_passwordEdit;
};
