#pragma once

// The rows of the task list as a table: eight texts and an image number per row, nothing else.
// Held this plainly so a console with thousands of tasks keeps little per task, and finds a row
// by its task name without walking the rows.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QSet>

#include <array>
#include <vector>

class CTaskRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 8;
    // The image number of a row (the first cell's data under this role).
    static constexpr int kImageRole = Qt::UserRole + 1;

    // images: the icons the image numbers index; they must outlive the model.
    CTaskRowModel(const std::vector<QIcon>* images, QObject* parent);

    void SetColumn(int column, const QString& title, Qt::Alignment alignment);
    void SetTitle(int column, const QString& title);
    QString title(int column) const;

    // Removes every row.
    void Clear();
    // Adds a row whose first cell is name; returns its number.
    int AppendRow(const QString& name);
    void RemoveRow(int row);
    // Puts the rows in a new order: order[newRow] is the row's old number. Selections follow.
    void Reorder(const std::vector<int>& order);

    void SetText(int row, int column, const QString& text);
    QString text(int row, int column) const;
    void SetImage(int row, int image);
    // -1 for a row that does not exist.
    int image(int row) const;
    // The first row whose first cell equals name ignoring case; -1 when none does.
    int FindRow(const QString& name) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        std::array<QString, kColumnCount> cells;
        int image = 0;
    };
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    void RebuildNameIndex();
    // The same text shared between rows where a column repeats a few values (state, category,
    // port, interval, result), so a long list holds each such text once.
    QString Shared(int column, const QString& text);

    const std::vector<QIcon>* m_images;
    std::vector<Row> m_rows;
    std::array<QString, kColumnCount> m_titles;
    std::array<Qt::Alignment, kColumnCount> m_alignments{};
    QHash<QString, int> m_rowsByName;
    std::array<QSet<QString>, kColumnCount> m_sharedTexts;
};
