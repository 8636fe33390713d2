#pragma once

// Tab 3: the text appended to every alert mail's subject and the body template with its
// "%DATE%" and "%REPORT%" placeholders, in the mail template file.

#include "console/SettingsPage.h"

#include <string>

class CSelectAllEdit;
class QLineEdit;
class QPushButton;

class CMailBodySetupPage : public CSettingsPage {
    Q_OBJECT
public:
    explicit CMailBodySetupPage(QWidget* parent = nullptr);

    bool UpdateData(bool reading) override;

    QLineEdit* subjectEdit() const { return m_subjectEdit; }
    CSelectAllEdit* bodyEdit() const { return m_bodyEdit; }

public slots:
    // Puts placeholder in place of the body's selection (or at the caret) and leaves the caret
    // right behind it.
    void InsertPlaceholder(const QString& placeholder);

protected:
    void OnInitPage() override;
    void OnPageOk() override;

private:
    std::string m_path;
    std::string m_subject;
    QLineEdit* m_subjectEdit;
    CSelectAllEdit* m_bodyEdit;
};
