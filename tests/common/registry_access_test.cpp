/*
 * Checks the settings read and write helpers against a settings store found under XDG_CONFIG_HOME.
 * A read creates the setting key and returns the given default when the value is missing; writes
 * return true and read back exactly, names match without regard to case, and long strings are cut
 * to 511 bytes at a UTF-8 character edge. The store is located anew on each call, and a folder
 * that cannot be used makes writes return false and reads give their defaults.
 */
#include "common/registry_access.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace {

// Points XDG_CONFIG_HOME at a fresh folder so the settings store is this test's own.
class RegistryAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's writable
        // buffer; XDG_CONFIG_HOME is then overwritten to point at the new folder.
        std::string base = (std::filesystem::temp_directory_path() / "kv-regacc-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        m_dir = base;
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1), 0);
    }
    void TearDown() override {
        std::error_code error;
        // The error_code form keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(m_dir, error);
    }

    std::string m_dir;
};

TEST_F(RegistryAccess, FirstReadCreatesTheKeyAndGivesTheDefault) {
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists(kSettingKey));
    EXPECT_EQ(ReadRegDword("Width", 760), 760u);
    EXPECT_TRUE(platform::SettingsStore::Default().KeyExists(kSettingKey));
    EXPECT_EQ(ReadRegString("DefaultAlarmFile", "alarm\\alarm.wav"), "alarm\\alarm.wav");
}

TEST_F(RegistryAccess, WrittenValuesReadBack) {
    struct Row {
        const char* name;
        std::uint32_t value;
    };
    // 0xFFFFFFFF checks that the full unsigned 32-bit range survives a round trip.
    const Row rows[] = {{"Left", 0}, {"Top", 17}, {"LogResult", 15}, {"Big", 0xFFFFFFFFu}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(WriteRegDword(r.name, r.value));
        EXPECT_EQ(ReadRegDword(r.name, 12345), r.value);
    }
    EXPECT_TRUE(WriteRegDword("Top", 99));
    EXPECT_EQ(ReadRegDword("Top", 0), 99u);
    EXPECT_EQ(ReadRegDword("Left", 1), 0u);

    EXPECT_TRUE(WriteRegString("DefaultProgramFile", "/usr/bin/notify 監視"));
    EXPECT_EQ(ReadRegString("DefaultProgramFile", "x"), "/usr/bin/notify 監視");
    // Stored in the settings key itself, where other programs look for it.
    EXPECT_EQ(platform::SettingsStore::Default().QueryDword(kSettingKey, "Top"), 99u);
}

TEST_F(RegistryAccess, EmptyStringReadsAsEmptyNotDefault) {
    EXPECT_TRUE(WriteRegString("DefaultAlarmFile", ""));
    EXPECT_EQ(ReadRegString("DefaultAlarmFile", "alarm\\alarm.wav"), "");
}

TEST_F(RegistryAccess, NamesMatchWithoutRegardToCase) {
    EXPECT_TRUE(WriteRegDword("ViewStyle", 3));
    EXPECT_EQ(ReadRegDword("VIEWSTYLE", 1), 3u);
}

TEST_F(RegistryAccess, LongStringIsCutAtAWholeCharacterWithin511Bytes) {
    // 510 ASCII bytes then a 3-byte character: 513 bytes, cut before the character.
    const std::string text = std::string(510, 'p') + "監";
    EXPECT_TRUE(WriteRegString("Long", text));
    EXPECT_EQ(ReadRegString("Long", ""), std::string(510, 'p'));
    const std::string exact = std::string(511, 'q');
    EXPECT_TRUE(WriteRegString("Exact", exact));
    EXPECT_EQ(ReadRegString("Exact", ""), exact);
    EXPECT_TRUE(WriteRegString("Over", exact + "r"));
    EXPECT_EQ(ReadRegString("Over", ""), exact);
}

TEST_F(RegistryAccess, EachCallFollowsTheCurrentConfigFolder) {
    EXPECT_TRUE(WriteRegDword("FirstBoot", 1));
    std::string other = (std::filesystem::temp_directory_path() / "kv-regacc-XXXXXX").string();
    ASSERT_NE(mkdtemp(other.data()), nullptr);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", other.c_str(), 1), 0);
    // The value written under the first folder is not seen under the other one, and reappears once
    // the variable points back.
    EXPECT_EQ(ReadRegDword("FirstBoot", 0), 0u);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1), 0);
    EXPECT_EQ(ReadRegDword("FirstBoot", 0), 1u);
    std::error_code error;
    std::filesystem::remove_all(other, error);
}

TEST_F(RegistryAccess, UnwritableStoreGivesFalseAndDefaults) {
    // The config folder is a plain file, so nothing below it can be created.
    const std::string blocker = m_dir + "/not-a-folder";
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // XDG_CONFIG_HOME now names a regular file, so no folder can be made below it.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", blocker.c_str(), 1), 0);
    EXPECT_FALSE(WriteRegDword("Left", 5));
    EXPECT_FALSE(WriteRegString("DefaultProgramFile", "x"));
    EXPECT_EQ(ReadRegDword("Left", 7), 7u);
    EXPECT_EQ(ReadRegString("DefaultProgramFile", "dflt"), "dflt");
}

}  // namespace
