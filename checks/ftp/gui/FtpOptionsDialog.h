#pragma once

// The FTP task's second dialog: the login, the upload and delete tests and the passive mode.

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

namespace platform {
class DataExchange;
}

class CFtpOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFtpOptionsDialog(QWidget* parent = nullptr);

    // The fields, set before the dialog opens and read after OK.
    std::string m_password;
    std::string m_userId;
    bool m_usePassive = false;
    bool m_putTest = false;
    bool m_delTest = false;

    void setVisible(bool visible) override;

public slots:
    // Reads with validation, a login that cannot be sent refused too (staying open on a refusal),
    // and closes with OK.
    void accept() override;

private:
    bool UpdateData(bool saveAndValidate);
    void DoDataExchange(platform::DataExchange& dx);
    // The delete test is enabled only while the upload test is ticked.
    void UpdateEnabled();
    // Ticking the upload test ticks the delete test; unticking it clears it.
    void OnClickPutTest();

    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_putBox;
    QCheckBox* m_delBox;
    QCheckBox* m_passiveBox;
    bool m_initialised = false;
};
