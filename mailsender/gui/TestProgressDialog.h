#pragma once

// The small window without caption that shows what a connection test is doing.

#include <QDialog>

#include <string>

class QLabel;

class CTestProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTestProgressDialog(QWidget* parent = nullptr);

    // Appends text to what the window shows and repaints it at once.
    void Add(const std::string& text);

    std::string m_text;

private:
    QLabel* m_label;
};
