#pragma once

// Tab 1: the SMTP servers in the order alert mails try them. The servers' own settings are
// edited by the mail sender's server dialog, which this page starts and waits for; the page
// itself writes only the list and deletes a server's section.

#include "console/SettingsPage.h"

#include <string>

class QListWidget;
class QPushButton;

class CSmtpSetupPage : public CSettingsPage {
    Q_OBJECT
public:
    explicit CSmtpSetupPage(QWidget* parent = nullptr);

    QListWidget* serverList() const { return m_list; }

public slots:
    void AddServer();
    void EditServer();
    void DeleteServer();
    void MoveServerUp();
    void MoveServerDown();

protected:
    void OnInitPage() override;
    void OnPageOk() override;

private:
    // The mail sender's server dialog for a new server (empty name) or an existing one; true
    // when it saved.
    bool RunMailSender(const std::string& serverName);
    void WriteServerList();
    void MoveSelected(int step);

    std::string m_path;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_edit;
};
