#include "console/core/CategoryTable.h"

#include "common/number.h"
#include "common/registry_access.h"

#include <string>

namespace {

// Six modules exist; a damaged count must not make us walk billions of entries.
constexpr int kMaxCategoryEntries = 1000;

}  // namespace

int CCategoryTable::Load() {
    Clear();
    // Stored as a DWORD but meant as a signed count.
    const auto count = static_cast<std::int32_t>(ReadRegDword("CategoryCount", 0));
    for (int n = 0; n < count && n < kMaxCategoryEntries; ++n) {
        const std::string suffix = FormatLong(n);
        CCategoryRecord record;
        record.m_categoryId = ReadRegDword("CategoryID" + suffix, 0);
        record.m_categoryName = ReadRegString("CategoryName" + suffix, "ERROR");
        record.m_moduleName = ReadRegString("ModuleName" + suffix, "ERROR");
        record.m_moduleVersion = ReadRegString("ModuleVersion" + suffix, "");
        Add(record);
    }
    return Count();
}

void CCategoryTable::Add(const CCategoryRecord& record) {
    m_indexById[record.m_categoryId] = Count();
    m_records.push_back(record);
}

void CCategoryTable::Clear() {
    m_records.clear();
    m_indexById.clear();
}

int CCategoryTable::IndexOf(std::uint32_t categoryId) const {
    const auto it = m_indexById.find(categoryId);
    return it == m_indexById.end() ? -1 : it->second;
}
