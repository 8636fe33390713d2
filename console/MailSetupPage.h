#pragma once

// Tab 2: the sender of the alert mails and the default recipients, in the mail account file.

#include "console/SettingsPage.h"

#include <string>

class CRecipientListEdit;
class QLineEdit;

class CMailSetupPage : public CSettingsPage {
    Q_OBJECT
public:
    explicit CMailSetupPage(QWidget* parent = nullptr);

    bool UpdateData(bool reading) override;

    QLineEdit* senderEdit() const { return m_senderEdit; }
    CRecipientListEdit* recipients() const { return m_recipients; }

protected:
    void OnInitPage() override;
    void OnPageOk() override;

private:
    std::string m_path;
    std::string m_sender;
    QLineEdit* m_senderEdit;
    CRecipientListEdit* m_recipients;
};
