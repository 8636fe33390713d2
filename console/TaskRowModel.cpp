/*
 * Holds the task rows as a vector of plain cell arrays and reports each change through the Qt
 * model signals, so views stay in step. A case-folded name index maps each name to its first row.
 * The index is rebuilt whenever rows move, disappear or change their first cell, while appending
 * only adds to it. Texts of repetitive columns pass through a per-column pool so equal strings
 * share one copy. data and headerData serve display text, alignment with vertical centring, and
 * the image both as an icon from the caller's list and as a raw number.
 */
#include "console/TaskRowModel.h"

CTaskRowModel::CTaskRowModel(const std::vector<QIcon>* images, QObject* parent)
    : QAbstractTableModel(parent), m_images(images) {
    // Every column starts left-aligned until SetColumn gives it another alignment.
    m_alignments.fill(Qt::AlignLeft);
}

void CTaskRowModel::SetColumn(int column, const QString& title, Qt::Alignment alignment) {
    // Columns outside 0 to 7 are ignored here, as in every other accessor of this model.
    if (column < 0 || column >= kColumnCount) {
        return;
    }
    m_alignments[static_cast<std::size_t>(column)] = alignment;
    SetTitle(column, title);
}

void CTaskRowModel::SetTitle(int column, const QString& title) {
    if (column < 0 || column >= kColumnCount) {
        return;
    }
    m_titles[static_cast<std::size_t>(column)] = title;
    // Only this one header section is announced as changed.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString CTaskRowModel::title(int column) const {
    return column >= 0 && column < kColumnCount ? m_titles[static_cast<std::size_t>(column)]
                                                : QString();
}

void CTaskRowModel::Clear() {
    // Rows and the name index are emptied together inside a model reset; the shared-text pools are
    // kept.
    beginResetModel();
    m_rows.clear();
    m_rowsByName.clear();
    endResetModel();
}

int CTaskRowModel::AppendRow(const QString& name) {
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.emplace_back();
    m_rows.back().cells[0] = name;
    // value(..., row) keeps an earlier row of the same name, so a duplicate still finds the first;
    // e.g. appending "a" at row 2 when "A" sits at row 0 leaves the index at 0.
    m_rowsByName.insert(name.toCaseFolded(), m_rowsByName.value(name.toCaseFolded(), row));
    endInsertRows();
    return row;
}

void CTaskRowModel::RemoveRow(int row) {
    if (!IsRow(row)) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    // Rows below the removed one move up by one, so the whole index is rebuilt before views hear
    // of the removal.
    RebuildNameIndex();
    endRemoveRows();
}

void CTaskRowModel::Reorder(const std::vector<int>& order) {
    // order must be a permutation of 0 to rowCount-1; only its size is checked.
    if (order.size() != m_rows.size()) {
        return;
    }
    emit layoutAboutToBeChanged();
    std::vector<int> newRowOf(order.size());
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        const auto from = static_cast<std::size_t>(order[position]);
        // newRowOf inverts order: e.g. order {2,0,1} puts old row 2 at 0, so newRowOf becomes
        // {1,2,0}.
        newRowOf[from] = static_cast<int>(position);
        rows.push_back(std::move(m_rows[from]));
    }
    m_rows = std::move(rows);
    // Persistent indexes such as selections and the current row are remapped through newRowOf
    // between the two layout signals, which is how selections follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(
            index.isValid() && IsRow(index.row())
                ? this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column())
                : QModelIndex());
    }
    changePersistentIndexList(before, after);
    RebuildNameIndex();
    emit layoutChanged();
}

void CTaskRowModel::SetText(int row, int column, const QString& text) {
    if (!IsRow(row) || column < 0 || column >= kColumnCount) {
        return;
    }
    QString& cell = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    // An unchanged text emits nothing, so views get no needless dataChanged.
    if (cell == text) {
        return;
    }
    cell = Shared(column, text);
    // Only a new name changes the index; other columns leave it alone.
    if (column == 0) {
        RebuildNameIndex();
    }
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

QString CTaskRowModel::text(int row, int column) const {
    if (!IsRow(row) || column < 0 || column >= kColumnCount) {
        return QString();
    }
    return m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void CTaskRowModel::SetImage(int row, int image) {
    if (!IsRow(row) || m_rows[static_cast<std::size_t>(row)].image == image) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)].image = image;
    const QModelIndex changed = index(row, 0);
    // The icon and the raw image number are both derived from this field, so both roles change
    // together.
    emit dataChanged(changed, changed, {Qt::DecorationRole, kImageRole});
}

int CTaskRowModel::image(int row) const {
    return IsRow(row) ? m_rows[static_cast<std::size_t>(row)].image : -1;
}

int CTaskRowModel::FindRow(const QString& name) const {
    // Folds case the same way as the index keys, so "Mail" finds a row named "mail".
    return m_rowsByName.value(name.toCaseFolded(), -1);
}

QString CTaskRowModel::Shared(int column, const QString& text) {
    // Names, servers and dates differ from row to row: sharing them would only cost.
    constexpr int kMaxShared = 256;
    if (column == 0 || column == 3 || column == 7) {
        return text;
    }
    QSet<QString>& shared = m_sharedTexts[static_cast<std::size_t>(column)];
    const auto found = shared.constFind(text);
    if (found != shared.constEnd()) {
        // Returning the pooled copy lets this cell share its data with the other rows holding that
        // text.
        return *found;
    }
    // The pool stops growing at 256 texts per column; later new texts are returned unshared, so a
    // column that turns out varied costs at most 256 entries.
    if (shared.size() < kMaxShared) {
        shared.insert(text);
    }
    return text;
}

void CTaskRowModel::RebuildNameIndex() {
    m_rowsByName.clear();
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
        // From the bottom up, so the first row of a name is the one kept.
        m_rowsByName.insert(m_rows[static_cast<std::size_t>(row)].cells[0].toCaseFolded(), row);
    }
}

int CTaskRowModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CTaskRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CTaskRowModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes give an empty value for every role.
    if (!index.isValid() || !IsRow(index.row()) || index.column() >= kColumnCount) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return row.cells[static_cast<std::size_t>(index.column())];
        case Qt::DecorationRole:
            // Only the first column shows an icon, and only for an image number inside the
            // caller's list; -1 or a number past its end shows none.
            if (index.column() == 0 && row.image >= 0 &&
                row.image < static_cast<int>(m_images->size())) {
                return (*m_images)[static_cast<std::size_t>(row.image)];
            }
            return {};
        case Qt::TextAlignmentRole:
            // The column's horizontal alignment is combined with vertical centring.
            return QVariant::fromValue(m_alignments[static_cast<std::size_t>(index.column())] |
                                       Qt::AlignVCenter);
        case kImageRole:
            // The raw number is given for the first column only, matching where the icon is shown.
            return index.column() == 0 ? QVariant(row.image) : QVariant();
        default:
            return {};
    }
}

QVariant CTaskRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        // Vertical headers and sections outside the table fall back to the base class's defaults.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return m_titles[static_cast<std::size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(m_alignments[static_cast<std::size_t>(section)] |
                                   Qt::AlignVCenter);
    }
    return {};
}
