/*
 * Keeps a table of module entries in the settings key: one count value, plus four values per entry
 * whose names carry the entry's index. Registration overwrites the entry holding the module's
 * category id or appends a new one. Unregistration deletes that entry and moves every later entry
 * down one index, so the indexes run without gaps from 0 to count−1.
 */
#include "category_registration.h"

#include "common/number.h"
#include "common/registry_access.h"
#include "platform/registry.h"

#include <cstdint>

std::string CategoryIdValue(int n) { return "CategoryID" + FormatLong(n); }
std::string CategoryNameValue(int n) { return "CategoryName" + FormatLong(n); }
std::string ModuleNameValue(int n) { return "ModuleName" + FormatLong(n); }
std::string ModuleVersionValue(int n) { return "ModuleVersion" + FormatLong(n); }

namespace {

// Six modules exist; a damaged count must not make us walk billions of entries.
constexpr int kMaxCategoryEntries = 1000;

int CategoryCountValue() {
    // The count is read as signed and clamped: a stored value with its sign bit set reads as
    // negative and gives 0, and 5000 gives 1000.
    const auto count = static_cast<std::int32_t>(ReadRegDword(kCategoryCount, 0));
    return count < 0 ? 0 : (count > kMaxCategoryEntries ? kMaxCategoryEntries : count);
}

int FindEntry(int count, int categoryId) {
    for (int n = 0; n < count; ++n) {
        // Ids are compared as signed 32-bit values, the same way RegisterCategory stores them, and
        // the lowest matching index wins.
        if (static_cast<std::int32_t>(ReadRegDword(CategoryIdValue(n), 0)) == categoryId) {
            return n;
        }
    }
    return -1;
}

}  // namespace

void RegisterCategory(const ModuleIdentity& identity) {
    const int count = CategoryCountValue();
    int n = FindEntry(count, identity.categoryId);
    const bool isNew = n < 0;
    if (isNew) {
        // A new entry goes at index count: with three entries it becomes entry 3, and the count is
        // written as 4 only after its values exist.
        n = count;
    }
    WriteRegDword(CategoryIdValue(n), static_cast<std::uint32_t>(identity.categoryId));
    WriteRegString(CategoryNameValue(n), identity.categoryName);
    WriteRegString(ModuleNameValue(n), identity.moduleName);
    WriteRegString(ModuleVersionValue(n), identity.moduleVersion);
    if (isNew) {
        WriteRegDword(kCategoryCount, static_cast<std::uint32_t>(n + 1));
    }
}

void UnregisterCategory(const ModuleIdentity& identity) {
    const int count = CategoryCountValue();
    const int n = FindEntry(count, identity.categoryId);
    if (n < 0) {
        return;
    }
    DeleteRegValue(CategoryIdValue(n));
    DeleteRegValue(CategoryNameValue(n));
    DeleteRegValue(ModuleNameValue(n));
    DeleteRegValue(ModuleVersionValue(n));
    // Example: with count 3 and the module at index 0, entry 1 moves to 0 and entry 2 to 1, each
    // source deleted after copying; the count then becomes 2.
    for (int m = n + 1; m < count; ++m) {
        WriteRegDword(CategoryIdValue(m - 1), ReadRegDword(CategoryIdValue(m), 0));
        DeleteRegValue(CategoryIdValue(m));
        WriteRegString(CategoryNameValue(m - 1), ReadRegString(CategoryNameValue(m), "ERROR"));
        DeleteRegValue(CategoryNameValue(m));
        WriteRegString(ModuleNameValue(m - 1), ReadRegString(ModuleNameValue(m), "ERROR"));
        DeleteRegValue(ModuleNameValue(m));
        WriteRegString(ModuleVersionValue(m - 1), ReadRegString(ModuleVersionValue(m), ""));
        DeleteRegValue(ModuleVersionValue(m));
    }
    WriteRegDword(kCategoryCount, static_cast<std::uint32_t>(count - 1));
    // Once the last entry is gone, the count value itself is removed rather than left at 0.
    if (count == 1) {
        DeleteRegValue(kCategoryCount);
    }
}

bool DeleteRegValue(std::string_view name) {
    return platform::SettingsStore::Default().DeleteValue(kSettingKey, name);
}
