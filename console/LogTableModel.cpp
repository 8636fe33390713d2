/*
 * Adapts a LogTable to Qt's item model. Rows and cells are read straight from the table on each
 * data call, while the header texts are a separate list that the viewer can rewrite with sort
 * marks. BeginLoad and EndLoad must bracket every change to the table's rows, so the attached
 * views drop and re-read everything.
 */
#include "console/LogTableModel.h"

#include <QApplication>
#include <QStyle>

namespace {

QString Text(std::string_view bytes) {
    // Bytes that are not UTF-8 show as replacement characters, never as a failure.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

Qt::Alignment ToQt(LogTable::Alignment alignment) {
    switch (alignment) {
        case LogTable::Alignment::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case LogTable::Alignment::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case LogTable::Alignment::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

CLogTableModel::CLogTableModel(QObject* parent) : QAbstractTableModel(parent) {
    QStyle* style = QApplication::style();
    const QIcon application = QApplication::windowIcon();
    // Five icons indexed by a row's kind; the first falls back to the style's file icon when the
    // application has no window icon.
    m_icons = {application.isNull() ? style->standardIcon(QStyle::SP_FileIcon) : application,
               style->standardIcon(QStyle::SP_MessageBoxCritical),
               style->standardIcon(QStyle::SP_MessageBoxQuestion),
               style->standardIcon(QStyle::SP_MessageBoxWarning),
               style->standardIcon(QStyle::SP_MessageBoxInformation)};
}

void CLogTableModel::BeginLoad() { beginResetModel(); }

void CLogTableModel::EndLoad() {
    m_titles.clear();
    for (int column = 0; column < m_table.columnCount(); ++column) {
        // Titles are rebuilt from the table with two trailing blanks, so any mark set through
        // SetTitle before the load is dropped.
        m_titles << Text(m_table.title(column)) + QStringLiteral("  ");
    }
    endResetModel();
}

void CLogTableModel::SetTitle(int column, const QString& title) {
    if (column >= 0 && column < m_titles.size()) {
        m_titles[column] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

QString CLogTableModel::title(int column) const {
    return column >= 0 && column < m_titles.size() ? m_titles[column] : QString();
}

int CLogTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int CLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant CLogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return Text(m_table.cell(index.row(), index.column()));
        case Qt::DecorationRole:
            if (index.column() == 0) {
                // The kind is used as an array index without a check, so it must be 0 to 4.
                return m_icons[static_cast<std::size_t>(m_table.kind(index.row()))];
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQt(m_table.alignment(index.column())));
        default:
            return {};
    }
}

QVariant CLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and unknown sections get no data; the sections come from the titles list,
    // which matches the column count only after EndLoad.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_titles[section];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(ToQt(m_table.alignment(section)));
    }
    return {};
}
