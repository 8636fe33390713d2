#pragma once

// The installed categories in settings order, with a map from category id to index. Filled once
// on the user-interface thread and only read afterwards, so any thread may read it.

#include "console/core/CategoryRecord.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CCategoryTable {
public:
    // Replaces the contents with the table of the settings key; missing values read as their
    // defaults. Returns the number of entries (0 when none is installed).
    int Load();
    // Appends an entry; a later entry with the same id takes over the id's index.
    void Add(const CCategoryRecord& record);
    void Clear();

    int Count() const { return static_cast<int>(m_records.size()); }
    // index must lie in [0, Count()).
    const CCategoryRecord& At(int index) const {
        return m_records[static_cast<std::size_t>(index)];
    }
    const std::vector<CCategoryRecord>& Records() const { return m_records; }
    // Index of an id, or -1 when it is not installed.
    int IndexOf(std::uint32_t categoryId) const;

private:
    std::vector<CCategoryRecord> m_records;
    std::unordered_map<std::uint32_t, int> m_indexById;
};
