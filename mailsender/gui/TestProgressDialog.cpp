/*
 * Builds a frameless window holding one label; Add only appends, so the label always shows the
 * whole text so far.
 */
#include "mailsender/gui/TestProgressDialog.h"

#include <QLabel>
#include <QVBoxLayout>

CTestProgressDialog::CTestProgressDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("130"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("1009"));
    m_label->setMinimumWidth(320);
    layout->addWidget(m_label);
}

void CTestProgressDialog::Add(const std::string& text) {
    m_text += text;
    m_label->setText(QString::fromStdString(m_text));
    adjustSize();
    // repaint draws at once instead of queueing a paint event, so each added line shows before
    // control returns to the event loop.
    repaint();
}
