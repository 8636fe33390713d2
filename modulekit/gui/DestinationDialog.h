#pragma once

// The per-task list of extra mail recipients: an edit above an always-open sorted list (a
// simple combo box). The edit carries the object name "1018", the list "1018List".

#include <QDialog>

#include <string>

class CRecipientListEdit;

class CDestinationDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDestinationDialog(QWidget* parent = nullptr);

    // Recipients separated by ";"; read when the dialog opens, written on OK only.
    std::string m_recipients;

    void setVisible(bool visible) override;

public slots:
    void accept() override;

private:
    void OnInitDialog();

    CRecipientListEdit* m_recipientList;
    bool m_initialised = false;
};
