#pragma once

// The rows of a loaded operation log as a table for the viewer's list: texts are made only for
// the cells on screen.

#include "console/core/log_table.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <array>

class CLogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CLogTableModel(QObject* parent = nullptr);

    LogTable& table() { return m_table; }
    const LogTable& table() const { return m_table; }
    // Around a load of the table: the views let go of the old rows first and read everything
    // anew after.
    void BeginLoad();
    void EndLoad();
    // The text a column title shows (sort mark included).
    void SetTitle(int column, const QString& title);
    QString title(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    LogTable m_table;
    QStringList m_titles;
    std::array<QIcon, 5> m_icons;
};
