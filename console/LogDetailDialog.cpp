/*
 * Shows every column of one log row as "title\t:value" lines in a read-only edit, and steps
 * through the rows of the viewer's list with previous and next. The dialog keeps no row of its
 * own. Each step starts from the list's current selection, moves that selection and rewrites the
 * text, so the list and the dialog show the same row.
 */
#include "console/LogDetailDialog.h"

#include "console/LogTableModel.h"
#include "console/SelectAllEdit.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

CLogDetailDialog::CLogDetailDialog(QTableView* list, const CLogTableModel* model, QWidget* parent)
    : QDialog(parent), m_list(list), m_model(model) {
    setWindowTitle(QStringLiteral("稼動ログ"));
    m_text = new CSelectAllEdit(this);
    m_text->setObjectName(QStringLiteral("1051"));
    m_text->setReadOnly(true);
    auto* previous = new QPushButton(QStringLiteral("前へ(&P)"), this);
    previous->setObjectName(QStringLiteral("1052"));
    previous->setAutoDefault(false);
    auto* next = new QPushButton(QStringLiteral("次へ(&N)"), this);
    next->setObjectName(QStringLiteral("1053"));
    next->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(previous);
    buttons->addWidget(next);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(480, 300);

    connect(previous, &QPushButton::clicked, this, [this] { ShowEntry(-1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowEntry(1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Step 0 shows the row selected when the dialog opens; with none selected it reaches row -1
    // and leaves the text empty.
    ShowEntry(0);
}

void CLogDetailDialog::ShowEntry(int step) {
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    const int current = selected.isEmpty() ? -1 : selected.first().row();
    // With nothing selected, "next" reaches the first row.
    const int row = current + step;
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    QString text;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        QString value = m_model->index(row, column).data().toString();
        qsizetype blanks = 0;
        // Leading blanks are dropped from the value, so a padded cell such as "   42" shows as
        // "42".
        while (blanks < value.size() && value[blanks] == u' ') {
            ++blanks;
        }
        // The table's own title is used here, not the model's header text with its two trailing
        // blanks and any sort mark.
        const std::string_view title = m_model->table().title(column);
        text += QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())) +
                QStringLiteral("\t:") + value.mid(blanks) + QStringLiteral("\r\n");
    }
    const QModelIndex index = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    m_text->setPlainText(text);
}
