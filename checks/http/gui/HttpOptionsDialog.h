#pragma once

// The HTTP task's second dialog: POST parameters and the server's login.

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace platform {
class DataExchange;
}

class CHttpOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHttpOptionsDialog(QWidget* parent = nullptr);

    // The fields, set before the dialog opens and read after OK.
    bool m_usePost = false;
    std::string m_password;
    std::string m_postOption;
    std::string m_userId;

    void setVisible(bool visible) override;

public slots:
    // Reads with validation (staying open on a refusal) and closes with OK.
    void accept() override;

private:
    bool UpdateData(bool saveAndValidate);
    void DoDataExchange(platform::DataExchange& dx);
    // The parameters are enabled only while POST is ticked.
    void UpdateEnabled();
    void OnClickPost();

    QCheckBox* m_postBox;
    QLabel* m_parameterLabel;
    QLineEdit* m_parameterEdit;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    bool m_initialised = false;
};
