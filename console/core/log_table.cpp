#include "console/core/log_table.h"

// Implementation notes
// - Only spans are kept per row; a cell is found by walking the line's TABs when it is shown,
//   which touches the few rows on screen. Sorting takes each row's cell once, then sorts spans.
// - Bytes are kept as read: text that is not UTF-8 is the viewer's concern when it draws it.

#include "platform/file.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kLeft = 0x11;
constexpr char kCenter = 0x12;
constexpr char kRight = 0x13;

bool IsAlignmentByte(char c) { return c == kLeft || c == kCenter || c == kRight; }

std::string_view Field(std::string_view line, int column) {
    for (int index = 0; index < column; ++index) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return {};
        }
        line.remove_prefix(tab + 1);
    }
    return line.substr(0, line.find('\t'));
}

bool HasLetter(std::string_view field) {
    return !field.empty() &&
           (field[0] == 'H' || field[0] == 'Q' || field[0] == 'E' || field[0] == 'A');
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Whether a field other than the last equals the filter.
bool MatchesFilter(std::string_view line, std::string_view filter) {
    std::size_t tab;
    while ((tab = line.find('\t')) != std::string_view::npos) {
        if (line.substr(0, tab) == filter) {
            return true;
        }
        line.remove_prefix(tab + 1);
    }
    return false;
}

}  // namespace

bool LogTable::Load(const std::string& path, const std::string& taskFilter, std::string* error) {
    // Freed before reading: the old log and the new are never held together.
    std::string().swap(m_bytes);
    m_titles.clear();
    std::vector<std::uint64_t>().swap(m_rows);
    m_widest.clear();
    if (platform::ReadWholeFile(path, &m_bytes, error) != platform::FileState::Present) {
        if (error != nullptr && error->empty()) {
            *error = "No such file or directory";
        }
        m_bytes.clear();
        return false;
    }
    const std::string_view all(m_bytes);
    // Counted first, so the row index is allocated once at its size.
    m_rows.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')));
    std::size_t at = 0;
    bool first = true;
    std::vector<std::pair<std::size_t, std::size_t>> widestLength;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? all.size() : end + 1;
        if (end == std::string_view::npos) {
            end = all.size();
        }
        if (end > at && all[end - 1] == '\r') {
            --end;
        }
        const std::string_view line = all.substr(at, end - at);
        if (first) {
            first = false;
            std::size_t start = 0;
            for (;;) {
                const std::size_t tab = line.find('\t', start);
                m_titles.emplace_back(line.substr(
                    start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
                if (tab == std::string_view::npos) {
                    break;
                }
                start = tab + 1;
            }
            m_widest.assign(m_titles.size(), {});
            widestLength.assign(m_titles.size(), {0, 0});
        } else if (line.find('\t') != std::string_view::npos &&
                   (taskFilter.empty() || MatchesFilter(line, taskFilter))) {
            m_rows.push_back(at);
            std::string_view rest = line;
            for (std::size_t column = 0; column < m_titles.size(); ++column) {
                const std::size_t tab = rest.find('\t');
                std::string_view field = rest.substr(0, tab);
                if (column == 0 && HasLetter(field)) {
                    field.remove_prefix(1);
                }
                if (field.size() > widestLength[column].first) {
                    widestLength[column].first = field.size();
                    m_widest[column].first = SpanOf(field);
                }
                // Characters can only outnumber those of the widest by bytes when there are
                // more bytes than that count.
                if (field.size() > widestLength[column].second) {
                    const std::size_t characters = CharacterCount(field);
                    if (characters > widestLength[column].second) {
                        widestLength[column].second = characters;
                        m_widest[column].second = SpanOf(field);
                    }
                }
                if (tab == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(tab + 1);
            }
        }
        at = next;
    }
    return true;
}

std::string_view LogTable::title(int column) const {
    std::string_view text = m_titles[static_cast<std::size_t>(column)];
    if (!text.empty() && IsAlignmentByte(text[0])) {
        text.remove_prefix(1);
    }
    return text;
}

LogTable::Alignment LogTable::alignment(int column) const {
    const std::string& text = m_titles[static_cast<std::size_t>(column)];
    if (!text.empty() && text[0] == kRight) {
        return Alignment::Right;
    }
    if (!text.empty() && text[0] == kCenter) {
        return Alignment::Center;
    }
    return Alignment::Left;
}

std::string_view LogTable::Line(int row) const {
    const std::string_view all(m_bytes);
    const std::size_t start = m_rows[static_cast<std::size_t>(row)];
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) {
        end = all.size();
    }
    if (end > start && all[end - 1] == '\r') {
        --end;
    }
    return all.substr(start, end - start);
}

std::string_view LogTable::cell(int row, int column) const {
    std::string_view field = Field(Line(row), column);
    if (column == 0 && HasLetter(field)) {
        field.remove_prefix(1);
    }
    return field;
}

LogTable::RowKind LogTable::kind(int row) const {
    const std::string_view line = Line(row);
    switch (line.empty() ? '\0' : line[0]) {
        case 'H':
            return RowKind::Failure;
        case 'Q':
            return RowKind::Unknown;
        case 'E':
            return RowKind::Warning;
        case 'A':
            return RowKind::Success;
        default:
            return RowKind::Other;
    }
}

LogTable::Row LogTable::SpanOf(std::string_view field) const {
    return {static_cast<std::uint64_t>(field.data() - m_bytes.data()),
            static_cast<std::uint32_t>(field.size())};
}

std::string_view LogTable::Text(const Row& span) const {
    return std::string_view(m_bytes).substr(span.offset, span.length);
}

std::string_view LogTable::widestCellByBytes(int column) const {
    return Text(m_widest[static_cast<std::size_t>(column)].first);
}

std::string_view LogTable::widestCellByCharacters(int column) const {
    return Text(m_widest[static_cast<std::size_t>(column)].second);
}

void LogTable::SortByColumn(int column, bool descending) {
    // The first eight bytes as a number decide most comparisons without touching the text; the
    // row number last makes the order total, so equal cells keep their order without the extra
    // buffer a stable sort needs.
    struct Keyed {
        std::uint64_t prefix;
        std::uint64_t offset;
        std::uint32_t length;
        std::uint32_t row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_rows.size());
    for (int row = 0; row < rowCount(); ++row) {
        const std::string_view key = cell(row, column);
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        }
        // A field the line lacks is an empty view that need not point into the bytes.
        const std::uint64_t offset =
            key.empty() ? 0 : static_cast<std::uint64_t>(key.data() - m_bytes.data());
        keyed.push_back({prefix, offset, static_cast<std::uint32_t>(key.size()),
                         static_cast<std::uint32_t>(row)});
    }
    const std::string_view all(m_bytes);
    // string_view compares as unsigned bytes (char_traits<char>).
    const auto textOrder = [all](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix ? -1 : 1;
        }
        return all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length));
    };
    std::sort(keyed.begin(), keyed.end(), [&textOrder, descending](const Keyed& a, const Keyed& b) {
        const int order = textOrder(a, b);
        if (order != 0) {
            return descending ? order > 0 : order < 0;
        }
        return a.row < b.row;
    });
    std::vector<std::uint64_t> sorted;
    sorted.reserve(m_rows.size());
    for (const Keyed& entry : keyed) {
        sorted.push_back(m_rows[entry.row]);
    }
    m_rows = std::move(sorted);
}
