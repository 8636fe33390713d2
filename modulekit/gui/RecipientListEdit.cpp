/*
 * Builds an edit, an Add button, a list and a Delete button in a grid and treats the list as the
 * recipient set. SetJoined fills it from a ";"-joined string, Add, Delete and Enter in the edit
 * change it, and Joined reads it back. Picking an entry copies its text into the edit.
 */
#include "modulekit/gui/RecipientListEdit.h"

#include "common/split_string.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <vector>

CRecipientListEdit::CRecipientListEdit(const char* editId, const char* addId, const char* deleteId,
                                       QWidget* parent)
    : QWidget(parent) {
    // Created in tab order: edit, add, list, delete.
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QLatin1String(editId));
    m_add = new QPushButton(QStringLiteral("追加(&A)"), this);
    m_add->setObjectName(QLatin1String(addId));
    // Neither button becomes the default when focused, so Enter goes to this widget's filter or to
    // the dialog's default button.
    m_add->setAutoDefault(false);
    m_list = new QListWidget(this);
    m_list->setObjectName(QLatin1String(editId) + QStringLiteral("List"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_delete = new QPushButton(QStringLiteral("削除(&D)"), this);
    m_delete->setObjectName(QLatin1String(deleteId));
    m_delete->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_edit, 0, 0);
    grid->addWidget(m_add, 0, 1);
    grid->addWidget(m_list, 1, 0, 2, 1);
    grid->addWidget(m_delete, 1, 1);
    grid->setRowStretch(2, 1);
    // Focus given to the whole widget, for example through the dialog's tab chain, lands in the
    // edit.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);

    // As in a simple combo box, picking an entry puts its text into the edit.
    connect(m_list, &QListWidget::currentTextChanged, m_edit, &QLineEdit::setText);
    connect(m_add, &QPushButton::clicked, this, &CRecipientListEdit::OnAddRecipient);
    connect(m_delete, &QPushButton::clicked, this, &CRecipientListEdit::OnDeleteRecipient);
}

bool CRecipientListEdit::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a typed address adds it; left to the dialog it would press OK and lose it.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !m_edit->text().trimmed().isEmpty()) {
            OnAddRecipient();
            // Returning true consumes the key, so the dialog never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CRecipientListEdit::SetJoined(const std::string& joined) {
    m_list->clear();
    std::vector<std::string> pieces;
    SplitString(joined, ';', pieces);
    for (const std::string& piece : pieces) {
        // Every piece is inserted, repeats included, without the duplicate check that Add applies.
        InsertSorted(QString::fromStdString(piece));
    }
}

std::string CRecipientListEdit::Joined() const {
    QString joined;
    for (int row = 0; row < m_list->count(); ++row) {
        // Each entry is prefixed with ";", then every leading and trailing ";" is stripped:
        // entries "a" and "b" give ";a;b", then "a;b". Empty first or last entries vanish in the
        // stripping, so "" followed by "a" gives "a".
        joined += u';' + m_list->item(row)->text();
    }
    while (joined.startsWith(u';')) {
        joined.remove(0, 1);
    }
    while (joined.endsWith(u';')) {
        joined.chop(1);
    }
    return joined.toStdString();
}

void CRecipientListEdit::InsertSorted(const QString& text) {
    int row = 0;
    while (row < m_list->count() &&
           QString::compare(m_list->item(row)->text(), text, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    m_list->insertItem(row, text);
}

void CRecipientListEdit::OnAddRecipient() {
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    bool listed = false;
    // The duplicate test ignores case, so "A@x" is not added while "a@x" is listed.
    for (int row = 0; row < m_list->count() && !listed; ++row) {
        listed = QString::compare(m_list->item(row)->text(), text, Qt::CaseInsensitive) == 0;
    }
    if (!listed) {
        InsertSorted(text);
    }
    // Clearing the current row lets a later pick of the same entry count as a change and fill the
    // edit again.
    m_list->setCurrentRow(-1);
    m_edit->clear();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CRecipientListEdit::OnDeleteRecipient() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty()) {
        // Single selection allows at most one selected item; takeItem hands it back unowned, so it
        // is deleted here.
        delete m_list->takeItem(m_list->row(selected.first()));
    }
    m_list->setCurrentRow(-1);
    m_edit->clear();
}
