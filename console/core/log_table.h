#pragma once

// One operation log file held for viewing: the bytes read once, the kept lines as spans into
// them, and each line's fields found on demand, so a day log of a million lines costs little
// more than its own size.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LogTable {
public:
    enum class Alignment { Left, Center, Right };

    // The icon of a row: by the result letter that leads its first field.
    enum class RowKind { Other, Failure, Unknown, Warning, Success };

    // Reads path; the header comes from line 1 whatever it holds; a further line is kept when it
    // holds a TAB and, with a filter, one of its fields but the last equals it. False with the
    // system's text when the file cannot be read (the table is then empty).
    bool Load(const std::string& path, const std::string& taskFilter, std::string* error);

    int columnCount() const { return static_cast<int>(m_titles.size()); }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The title without its alignment byte; its alignment from that byte.
    std::string_view title(int column) const;
    Alignment alignment(int column) const;

    // The text shown in a cell: field column of the row, the first field without its letter;
    // empty for a field the line does not have.
    std::string_view cell(int row, int column) const;
    RowKind kind(int row) const;
    // The cell of each column with the most bytes, and with the most characters: what decides a
    // column's width, found while the file was read.
    std::string_view widestCellByBytes(int column) const;
    std::string_view widestCellByCharacters(int column) const;

    // Rows ordered by the cells of column, compared as unsigned bytes; equal cells keep their
    // order.
    void SortByColumn(int column, bool descending);

private:
    struct Row {
        std::uint64_t offset;
        std::uint32_t length;
    };
    std::string_view Line(int row) const;
    Row SpanOf(std::string_view field) const;
    std::string_view Text(const Row& span) const;

    std::string m_bytes;
    std::vector<std::string> m_titles;
    // Where each kept line starts; its end is found when it is read.
    std::vector<std::uint64_t> m_rows;
    // Per column: the widest cell by bytes and by characters.
    std::vector<std::pair<Row, Row>> m_widest;
};
