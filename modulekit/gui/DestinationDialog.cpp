#include "modulekit/gui/DestinationDialog.h"

#include "common/split_string.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

CDestinationDialog::CDestinationDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("送信先の設定"));

    auto* group = new QGroupBox(QStringLiteral("既定の設定以外のメールアドレス"), this);
    m_edit = new QLineEdit(group);
    m_edit->setObjectName(QStringLiteral("1018"));
    m_list = new QListWidget(group);
    m_list->setObjectName(QStringLiteral("1018List"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_add = new QPushButton(QStringLiteral("追加(&A)"), group);
    m_add->setObjectName(QStringLiteral("1019"));
    m_add->setAutoDefault(false);
    m_delete = new QPushButton(QStringLiteral("削除(&D)"), group);
    m_delete->setObjectName(QStringLiteral("1020"));
    m_delete->setAutoDefault(false);

    auto* grid = new QGridLayout(group);
    grid->addWidget(m_edit, 0, 0);
    grid->addWidget(m_add, 0, 1);
    grid->addWidget(m_list, 1, 0, 2, 1);
    grid->addWidget(m_delete, 1, 1);
    grid->setRowStretch(2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    // As in a simple combo box, picking an entry puts its text into the edit.
    connect(m_list, &QListWidget::currentTextChanged, m_edit, &QLineEdit::setText);
    connect(m_add, &QPushButton::clicked, this, &CDestinationDialog::OnAddRecipient);
    connect(m_delete, &QPushButton::clicked, this, &CDestinationDialog::OnDeleteRecipient);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDestinationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDestinationDialog::reject);

    setTabOrder(m_edit, m_add);
    setTabOrder(m_add, m_list);
    setTabOrder(m_list, m_delete);
    setTabOrder(m_delete, ok);
    setTabOrder(ok, buttons->button(QDialogButtonBox::Cancel));
    resize(sizeHint().expandedTo(QSize(360, 260)));
}

void CDestinationDialog::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CDestinationDialog::OnInitDialog() {
    std::vector<std::string> pieces;
    SplitString(m_recipients, ';', pieces);
    for (const std::string& piece : pieces) {
        InsertSorted(QString::fromStdString(piece));
    }
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CDestinationDialog::InsertSorted(const QString& text) {
    int row = 0;
    while (row < m_list->count() &&
           QString::compare(m_list->item(row)->text(), text, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    m_list->insertItem(row, text);
}

void CDestinationDialog::OnAddRecipient() {
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    bool listed = false;
    for (int row = 0; row < m_list->count() && !listed; ++row) {
        listed = QString::compare(m_list->item(row)->text(), text, Qt::CaseInsensitive) == 0;
    }
    if (!listed) {
        InsertSorted(text);
    }
    m_list->setCurrentRow(-1);
    m_edit->clear();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CDestinationDialog::OnDeleteRecipient() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty()) {
        delete m_list->takeItem(m_list->row(selected.first()));
    }
    m_list->setCurrentRow(-1);
    m_edit->clear();
}

void CDestinationDialog::accept() {
    QString joined;
    for (int row = 0; row < m_list->count(); ++row) {
        joined += u';' + m_list->item(row)->text();
    }
    while (joined.startsWith(u';')) {
        joined.remove(0, 1);
    }
    while (joined.endsWith(u';')) {
        joined.chop(1);
    }
    m_recipients = joined.toStdString();
    QDialog::accept();
}
