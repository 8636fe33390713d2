/*
 * Wraps one recipient list editor in an OK/Cancel dialog. The caller sets m_recipients, the first
 * show loads it into the list, and OK writes the list's joined text back; Cancel leaves
 * m_recipients as it was.
 */
#include "modulekit/gui/DestinationDialog.h"

#include "modulekit/gui/RecipientListEdit.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDestinationDialog::CDestinationDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("送信先の設定"));

    auto* group = new QGroupBox(QStringLiteral("既定の設定以外のメールアドレス"), this);
    m_recipientList = new CRecipientListEdit("1018", "1019", "1020", group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_recipientList);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CDestinationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDestinationDialog::reject);

    // Links the editor's last control to OK and then Cancel, after the editor's own order of
    // creation.
    setTabOrder(m_recipientList->deleteButton(), ok);
    setTabOrder(ok, buttons->button(QDialogButtonBox::Cancel));
    // The dialog is never smaller than 360 by 260 pixels, and larger when the layout asks for
    // more.
    resize(sizeHint().expandedTo(QSize(360, 260)));
}

void CDestinationDialog::setVisible(bool visible) {
    // Runs only on the first show, so m_recipients set after construction but before exec still
    // reaches the list.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CDestinationDialog::OnInitDialog() {
    m_recipientList->SetJoined(m_recipients);
    m_recipientList->edit()->setFocus(Qt::OtherFocusReason);
}

void CDestinationDialog::accept() {
    m_recipients = m_recipientList->Joined();
    QDialog::accept();
}
