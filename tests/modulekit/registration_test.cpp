/*
 * Tests for the numbered category table in the settings store. Installing a module adds or
 * refreshes one entry made of a category id, category name, module name and version, and updates
 * the count. Uninstalling removes the entry and moves the later entries down one index. Every test
 * runs in its own temporary program directory and store. Reads go both through the raw store and
 * through the registry helpers, so the tests can see exactly which numbered values exist.
 */
#include "common/registry_access.h"
#include "modulekit/category_registration.h"
#include "modulekit/module_identity.h"
#include "platform/registry.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::uint32_t id;
    std::string name;
    std::string module;
    std::string version;
    bool operator==(const Entry&) const = default;
};

class CategoryTable : public ::testing::Test {
protected:
    // The temporary directory is declared before m_store, so it is in place before the default
    // store is opened.
    testing_support::TempProgramDir m_dir{};
    platform::SettingsStore m_store = platform::SettingsStore::Default();

    // Registers the modules in the given order, so entry n is the n-th module in the list.
    void Seed(const std::vector<const ModuleIdentity*>& modules) {
        for (const ModuleIdentity* module : modules) {
            RegisterCategory(*module);
        }
    }

    std::optional<std::uint32_t> Count() const {
        // Gives no value when the count has never been written or has been deleted.
        return m_store.QueryDword(kSettingKey, kCategoryCount);
    }

    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        // Reads entries 0 to count-1 through the registry helpers. "ERROR" and 0 are fallbacks, so
        // a missing value shows up as a mismatch instead of an empty match.
        const int count = static_cast<int>(Count().value_or(0));
        for (int n = 0; n < count; ++n) {
            entries.push_back({ReadRegDword(CategoryIdValue(n), 0),
                               ReadRegString(CategoryNameValue(n), "ERROR"),
                               ReadRegString(ModuleNameValue(n), "ERROR"),
                               ReadRegString(ModuleVersionValue(n), "")});
        }
        return entries;
    }

    // True if any of the four values numbered n still exists, which shows whether removal left
    // leftovers behind.
    bool AnyValueNumbered(int n) const {
        return m_store.QueryDword(kSettingKey, CategoryIdValue(n)) ||
               m_store.QueryString(kSettingKey, CategoryNameValue(n)) ||
               m_store.QueryString(kSettingKey, ModuleNameValue(n)) ||
               m_store.QueryString(kSettingKey, ModuleVersionValue(n));
    }
};

Entry EntryOf(const ModuleIdentity& identity) {
    return {static_cast<std::uint32_t>(identity.categoryId), std::string(identity.categoryName),
            std::string(identity.moduleName), std::string(identity.moduleVersion)};
}

TEST_F(CategoryTable, FirstInstallWritesEntryZeroAndCountOne) {
    RegisterCategory(kHtmlIdentity);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Entries(), std::vector<Entry>{EntryOf(kHtmlIdentity)});
}

TEST_F(CategoryTable, InstallingTwiceKeepsOneEntryInPlace) {
    Seed({&kPingIdentity, &kHtmlIdentity});
    // The stale name at index 1 must be overwritten in place by re-registering the same module,
    // without adding a third entry.
    m_store.SetString(kSettingKey, CategoryNameValue(1), "stale");
    RegisterCategory(kHtmlIdentity);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Entries(), (std::vector<Entry>{EntryOf(kPingIdentity), EntryOf(kHtmlIdentity)}));
}

TEST_F(CategoryTable, UninstallMovesLaterEntriesDown) {
    Seed({&kPingIdentity, &kHtmlIdentity, &kFtpIdentity});
    // Removing the middle entry moves FTP from index 2 down to 1, and nothing may be left numbered
    // 2.
    UnregisterCategory(kHtmlIdentity);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Entries(), (std::vector<Entry>{EntryOf(kPingIdentity), EntryOf(kFtpIdentity)}));
    EXPECT_FALSE(AnyValueNumbered(2));
}

TEST_F(CategoryTable, UninstallingTheLastModuleLeavesNoValues) {
    Seed({&kPortIdentity});
    UnregisterCategory(kPortIdentity);
    // Removing the only entry deletes the count value itself, not just setting it to 0.
    EXPECT_FALSE(Count().has_value());
    EXPECT_FALSE(AnyValueNumbered(0));
}

TEST_F(CategoryTable, UninstallingAnUnregisteredModuleChangesNothing) {
    Seed({&kPingIdentity, &kFtpIdentity});
    // The whole store file is compared byte for byte, so even a rewrite with the same content
    // would not pass unnoticed.
    const std::string before = testing_support::ReadFile(m_dir.RegistryFile());
    UnregisterCategory(kSmtpIdentity);
    EXPECT_EQ(testing_support::ReadFile(m_dir.RegistryFile()), before);
}

TEST_F(CategoryTable, DamagedCountIsBoundedAndNegativeCountReadsAsEmpty) {
    // Read as a signed count this is -1, which is treated as an empty table: PORT goes in at index
    // 0 and the count becomes 1.
    m_store.SetDword(kSettingKey, kCategoryCount, 0xFFFFFFFFu);  // -1
    RegisterCategory(kPortIdentity);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Entries(), std::vector<Entry>{EntryOf(kPortIdentity)});

    m_store.SetDword(kSettingKey, kCategoryCount, 2000000000u);
    // With a huge count, PORT is still found at index 0, so the entry is refreshed there.
    RegisterCategory(kPortIdentity);  // found at 0 without walking two billion entries
    EXPECT_EQ(ReadRegString(CategoryNameValue(0), ""), "PORT");
}

TEST_F(CategoryTable, DeleteRegValueTellsWhetherTheValueExisted) {
    WriteRegString("Something", "x");
    // The first delete finds the value and reports true; the second finds nothing and reports
    // false.
    EXPECT_TRUE(DeleteRegValue("Something"));
    EXPECT_FALSE(DeleteRegValue("Something"));
    EXPECT_EQ(ReadRegString("Something", "default"), "default");
}

TEST(ModuleIdentity, ModuleNamesAreTheInstalledProgramFiles) {
    const ModuleIdentity* all[] = {&kPingIdentity, &kPortIdentity, &kHtmlIdentity,
                                   &kFtpIdentity,  &kSmtpIdentity, &kPop3Identity};
    const char* files[] = {"kvping", "kvport", "kvhtml", "kvftp", "kvsmtp", "kvpop3"};
    // Category ids run from 1 in the listed order, and each module name matches the installed
    // program file name.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i]->categoryId, i + 1);
        EXPECT_EQ(all[i]->moduleName, files[i]);
    }
}

}  // namespace
