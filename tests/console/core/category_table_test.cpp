/*
 * These tests cover CCategoryTable::Load, which reads CategoryCount and then, for each index n,
 * the ID, category name, module name and module version stored under names ending in n. Entries
 * are kept in stored order, and each ID maps back to its index through IndexOf. The tests cover
 * missing values, duplicate IDs, counts that are absent, zero or negative, and a damaged huge
 * count. Values go into the fixture's own settings store.
 */
#include "common/registry_access.h"
#include "console/core/CategoryTable.h"
#include "tests/console/core/core_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CategoryTable = console_test::CoreTest;

// Writes the four values of entry n under names suffixed with n in decimal, e.g. n = 1 gives
// "CategoryID1".
void Register(int n, std::uint32_t id, const std::string& name, const std::string& module,
              const std::string& version) {
    const std::string suffix = std::to_string(n);
    ASSERT_TRUE(WriteRegDword("CategoryID" + suffix, id));
    ASSERT_TRUE(WriteRegString("CategoryName" + suffix, name));
    ASSERT_TRUE(WriteRegString("ModuleName" + suffix, module));
    ASSERT_TRUE(WriteRegString("ModuleVersion" + suffix, version));
}

TEST_F(CategoryTable, LoadsEntriesInSettingsOrderWithAnIdMap) {
    ASSERT_TRUE(WriteRegDword("CategoryCount", 2));
    Register(0, 0x0100, "Ping 監視", "kvping", "1.0.3");
    Register(1, 0x0200, "Port", "kvport", "1.0.1");
    CCategoryTable table;
    EXPECT_EQ(table.Load(), 2);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.At(0).m_categoryId, 0x0100u);
    EXPECT_EQ(table.At(0).m_categoryName, "Ping 監視");
    EXPECT_EQ(table.At(0).m_moduleName, "kvping");
    EXPECT_EQ(table.At(0).m_moduleVersion, "1.0.3");
    EXPECT_EQ(table.At(1).m_categoryName, "Port");
    EXPECT_EQ(table.IndexOf(0x0100), 0);
    EXPECT_EQ(table.IndexOf(0x0200), 1);
    EXPECT_EQ(table.IndexOf(0x0300), -1);
}

// An entry with nothing stored reads as ID 0, name and module "ERROR", and an empty version, and
// it is still indexed.
TEST_F(CategoryTable, MissingValuesReadAsTheirDefaults) {
    ASSERT_TRUE(WriteRegDword("CategoryCount", 1));
    CCategoryTable table;
    ASSERT_EQ(table.Load(), 1);
    EXPECT_EQ(table.At(0).m_categoryId, 0u);
    EXPECT_EQ(table.At(0).m_categoryName, "ERROR");
    EXPECT_EQ(table.At(0).m_moduleName, "ERROR");
    EXPECT_EQ(table.At(0).m_moduleVersion, "");
    EXPECT_EQ(table.IndexOf(0), 0);
}

// Both entries sharing ID 7 are kept in order, but IndexOf answers with the later one (index 2).
TEST_F(CategoryTable, DuplicateIdResolvesToTheLaterEntryAndKeepsBoth) {
    ASSERT_TRUE(WriteRegDword("CategoryCount", 3));
    Register(0, 7, "first", "a", "");
    Register(1, 8, "other", "b", "");
    Register(2, 7, "second", "c", "");
    CCategoryTable table;
    ASSERT_EQ(table.Load(), 3);
    EXPECT_EQ(table.At(0).m_categoryName, "first");
    EXPECT_EQ(table.At(2).m_categoryName, "second");
    EXPECT_EQ(table.IndexOf(7), 2);
}

// The count may be absent, zero, or the DWORD 0xFFFFFFFF (the "negative" row). In every case Load
// returns 0 and also clears whatever the table held before, so the entry added first is gone.
TEST_F(CategoryTable, NoPositiveCountLoadsNothingAndEmptiesTheTable) {
    struct Row {
        const char* name;
        bool written;
        std::uint32_t count;
    };
    const Row rows[] = {{"absent", false, 0}, {"zero", true, 0}, {"negative", true, 0xFFFFFFFFu}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.written) {
            ASSERT_TRUE(WriteRegDword("CategoryCount", row.count));
        }
        CCategoryTable table;
        table.Add({5, "left over", "", ""});
        EXPECT_EQ(table.Load(), 0);
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(table.IndexOf(5), -1);
    }
}

// A count of 0x7FFFFFFF is cut to at most 1000 entries, and the one entry written still loads at
// index 0.
TEST_F(CategoryTable, DamagedHugeCountIsBounded) {
    ASSERT_TRUE(WriteRegDword("CategoryCount", 0x7FFFFFFF));
    Register(0, 1, "only", "kvping", "");
    CCategoryTable table;
    const int count = table.Load();
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 1000);
    EXPECT_EQ(table.At(0).m_categoryName, "only");
}

}  // namespace
