/*
 * These tests pin down SettingsStore, which keeps registry-style keys with typed values (dword
 * numbers and sz strings) in one text file of bracketed sections and name=value lines. Each
 * fixture test gets a fresh TempDir and a store on the file "registry" inside it. Results are
 * checked three ways: through the same store, through a second SettingsStore opened on the same
 * path, and by reading the raw file or parsing it with ProfileDocument. Areas covered include
 * exact round trips, type separation, the file layout, case-insensitive paths, key creation and
 * deletion, damaged files, the XDG default location, unwritable paths, refused names and several
 * processes writing at once.
 */
#include "platform/registry.h"

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;
using platform::SettingsStore;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A five-level backslash path used by most tests; writing under it also creates its four ancestor
// sections, as the expected file in FileIsReadableTextWithTypeMarkers shows.
constexpr char kSetting[] = "SOFTWARE\\Delmora\\KV\\1.0\\Setting";

class SettingsStoreTest : public testing::Test {
protected:
    // Built from the same expression as m_store's path, so a test can read the file directly or
    // open a second store on it.
    std::string StorePath() const { return m_dir.path() + "registry"; }

    // Declared before m_store on purpose: members are built in declaration order, and m_store's
    // initializer calls m_dir.path(), which needs a constructed TempDir.
    TempDir m_dir;
    SettingsStore m_store{m_dir.path() + "registry"};
};

TEST_F(SettingsStoreTest, StringsRoundTripExactly) {
    struct Row {
        const char* name;
        std::string value;
    };
    // Each row is content a line-based text file could mangle: blanks at the ends, quotes,
    // backslashes, text shaped like escapes, line breaks, control bytes, an embedded NUL,
    // non-ASCII and invalid UTF-8, and text shaped like the file's own type markers and section
    // syntax.
    const Row rows[] = {
        {"empty", ""},
        {"plain", "PING"},
        {"leading and trailing blanks", "  \t padded \t "},
        {"quotes", "\"quoted\""},
        {"lone quote", "\""},
        {"backslashes", "C:\\dir\\ and \\\\server\\"},
        {"escape look-alikes", "\\n \\x41 \\\""},
        {"line breaks", "one\ntwo\r\nthree\r"},
        {"tab and controls", std::string("a\tb\x01\x1f\x7f", 7)},
        {"NUL inside", std::string("a\0b", 3)},
        {"Japanese", "監視 サーバー"},
        {"invalid UTF-8", "\xff\xfe\xe7\x9b"},
        {"type marker look-alike", "dword:5"},
        {"INI look-alike", "x=1\n[Section]\n;c"},
    };
    // The counter gives each row its own name, Value0 through Value13, so every value stays in the
    // file for the count check at the end.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "Value" + std::to_string(index++);
        ASSERT_TRUE(m_store.SetString(kSetting, name, row.value));
        EXPECT_EQ(m_store.QueryString(kSetting, name), row.value);
        // A second store opened on the same path reads the file anew, so this check covers what
        // was encoded on disk.
        EXPECT_EQ(SettingsStore(StorePath()).QueryString(kSetting, name), row.value);
    }
    // Every value holds one line of the file.
    const platform::ProfileDocument document =
        platform::ProfileDocument::Parse(ReadFile(StorePath()));
    // The table has 14 rows, so the section must hold exactly fourteen entries, one per ValueN.
    EXPECT_EQ(document.Entries(kSetting).size(), std::size(rows));
}

TEST_F(SettingsStoreTest, DwordsRoundTripAndTypesDoNotMix) {
    // The values sit at the edges of the 32-bit range: zero, both sides of the sign bit and the
    // maximum. Each one overwrites the same name, Width.
    for (std::uint32_t value : {0u, 1u, 760u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(m_store.SetDword(kSetting, "Width", value));
        EXPECT_EQ(m_store.QueryDword(kSetting, "Width"), value);
    }
    ASSERT_TRUE(m_store.SetString(kSetting, "Name", "42"));
    // Queries are typed: the sz value "42" is not read as a dword even though it holds only
    // digits, and the dword Width is not read as a string.
    EXPECT_EQ(m_store.QueryDword(kSetting, "Name"), std::nullopt);
    EXPECT_EQ(m_store.QueryString(kSetting, "Width"), std::nullopt);
    // A missing value and a missing key both give nullopt rather than an error.
    EXPECT_EQ(m_store.QueryDword(kSetting, "Missing"), std::nullopt);
    EXPECT_EQ(m_store.QueryString("SOFTWARE\\Nowhere", "Name"), std::nullopt);
    // Overwriting with the other type replaces the value.
    ASSERT_TRUE(m_store.SetDword(kSetting, "Name", 7));
    EXPECT_EQ(m_store.QueryDword(kSetting, "Name"), 7u);
    EXPECT_EQ(m_store.QueryString(kSetting, "Name"), std::nullopt);
}

TEST_F(SettingsStoreTest, FileIsReadableTextWithTypeMarkers) {
    ASSERT_TRUE(m_store.SetDword(kSetting, "CategoryCount", 2));
    ASSERT_TRUE(m_store.SetString(kSetting, "CategoryName0", "PING"));
    ASSERT_TRUE(m_store.SetString(kSetting, "Path", " a\\b\n"));
    // Every ancestor of the key gets its own header, from the root down, each once. Dwords are
    // written in decimal after "dword:", and strings are quoted after "sz:" with escapes. For
    // example, the value space, a, backslash, b, newline becomes sz:" a\\b\n", with the leading
    // blank kept inside the quotes.
    EXPECT_EQ(ReadFile(StorePath()),
              "[SOFTWARE]\n"
              "[SOFTWARE\\Delmora]\n"
              "[SOFTWARE\\Delmora\\KV]\n"
              "[SOFTWARE\\Delmora\\KV\\1.0]\n"
              "[SOFTWARE\\Delmora\\KV\\1.0\\Setting]\n"
              "CategoryCount=dword:2\n"
              "CategoryName0=sz:\"PING\"\n"
              "Path=sz:\" a\\\\b\\n\"\n");
}

TEST_F(SettingsStoreTest, PathsMatchIgnoringCaseAndStraySeparators) {
    ASSERT_TRUE(m_store.SetDword(kSetting, "Left", 5));
    // The same key spelled four ways: all lower case, with a trailing separator, with doubled
    // separators, and with a leading separator.
    const char* spellings[] = {
        "software\\delmora\\kv\\1.0\\setting",
        "SOFTWARE\\Delmora\\KV\\1.0\\Setting\\",
        "SOFTWARE\\\\Delmora\\KV\\\\1.0\\Setting\\\\",
        "\\SOFTWARE\\Delmora\\KV\\1.0\\Setting",
    };
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        // Value names also match without regard to case: "LEFT" finds the value written as "Left".
        EXPECT_EQ(m_store.QueryDword(spelling, "LEFT"), 5u);
        EXPECT_TRUE(m_store.KeyExists(spelling));
    }
    // Writing through another spelling updates the existing value and does not add a second one.
    ASSERT_TRUE(m_store.SetDword("software\\DELMORA\\kv\\1.0\\SETTING\\", "left", 6));
    EXPECT_EQ(m_store.QueryDword(kSetting, "Left"), 6u);
    const platform::ProfileDocument document =
        platform::ProfileDocument::Parse(ReadFile(StorePath()));
    // Five sections are SOFTWARE and its four nested levels; any new spelling stored as a new key
    // would raise this count.
    EXPECT_EQ(document.SectionNames().size(), 5u) << "no second spelling of the same key";
}

TEST_F(SettingsStoreTest, CreateKeyMakesParentsAndSubkeysListDirectChildren) {
    ASSERT_TRUE(m_store.CreateKey("SOFTWARE\\Delmora\\KV\\1.0\\Setting"));
    ASSERT_TRUE(m_store.CreateKey("SOFTWARE\\Delmora\\KV\\1.0\\Other"));
    // Creating an existing key again, in another case, still returns true and adds nothing.
    ASSERT_TRUE(m_store.CreateKey("software\\delmora\\kv\\1.0\\setting"));
    ASSERT_TRUE(m_store.CreateKey("SOFTWARE\\Delmora\\KV2"));
    // SetString on a path that does not exist creates the key and all of its parents, just as
    // CreateKey does.
    ASSERT_TRUE(m_store.SetString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                  "AKorvane Uninstall", "/opt/kv/kvinstall /u"));
    for (const char* key : {"SOFTWARE", "SOFTWARE\\Delmora", "SOFTWARE\\Delmora\\KV",
                            "SOFTWARE\\Delmora\\KV\\1.0", "SOFTWARE\\Microsoft\\Windows"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(m_store.KeyExists(key));
    }
    // "K" is a text prefix of "KV" but not a key, so matching works by whole path component.
    EXPECT_FALSE(m_store.KeyExists("SOFTWARE\\Delmora\\K"));
    EXPECT_FALSE(m_store.KeyExists("SOFTWARE\\Delmora\\KV\\1.0\\Setting\\Deeper"));
    // Only direct children are listed, in the order they were created, with the spelling first
    // used: "Setting" stays even though "setting" was created later.
    EXPECT_EQ(m_store.SubkeyNames("SOFTWARE\\Delmora\\KV\\1.0"),
              (std::vector<std::string>{"Setting", "Other"}));
    // KV and KV2 are separate siblings although one name begins with the other.
    EXPECT_EQ(m_store.SubkeyNames("software\\delmora"), (std::vector<std::string>{"KV", "KV2"}));
    EXPECT_EQ(m_store.SubkeyNames("SOFTWARE"), (std::vector<std::string>{"Delmora", "Microsoft"}));
    // The empty path stands for the root, so listing it gives the top-level keys.
    EXPECT_EQ(m_store.SubkeyNames(""), (std::vector<std::string>{"SOFTWARE"}));
    EXPECT_TRUE(m_store.SubkeyNames("SOFTWARE\\Delmora\\KV\\1.0\\Setting").empty());
    EXPECT_TRUE(m_store.SubkeyNames("Nowhere").empty());
    // The root can be listed but not created, and a name with a line break is refused because a
    // section header must stay on one line.
    EXPECT_FALSE(m_store.CreateKey(""));
    EXPECT_FALSE(m_store.CreateKey("A\nB"));
}

TEST_F(SettingsStoreTest, DeleteValueReportsWhetherItExisted) {
    ASSERT_TRUE(m_store.SetDword(kSetting, "CategoryCount", 1));
    ASSERT_TRUE(m_store.SetString(kSetting, "Keep", "k"));
    // The name matches without regard to case; true means a value was actually removed.
    EXPECT_TRUE(m_store.DeleteValue(kSetting, "categorycount"));
    EXPECT_EQ(m_store.QueryDword(kSetting, "CategoryCount"), std::nullopt);
    // A second delete of the same value, and a delete under a missing key, both report false.
    EXPECT_FALSE(m_store.DeleteValue(kSetting, "CategoryCount"));
    EXPECT_FALSE(m_store.DeleteValue("SOFTWARE\\Nowhere", "Keep"));
    EXPECT_EQ(m_store.QueryString(kSetting, "Keep"), "k");
    // Deleting a value leaves its key and the other values in place.
    EXPECT_TRUE(m_store.KeyExists(kSetting));
}

TEST_F(SettingsStoreTest, DeleteKeyTreeRemovesKeyAndEverythingBelowOnly) {
    ASSERT_TRUE(m_store.SetDword("SOFTWARE\\Delmora\\KV\\1.0\\Setting", "Left", 1));
    ASSERT_TRUE(m_store.SetDword("SOFTWARE\\Delmora\\KV\\2.0", "X", 1));
    // KV2 begins with the text "KV", so it shows that the tree is cut by path component and not by
    // string prefix.
    ASSERT_TRUE(m_store.SetDword("SOFTWARE\\Delmora\\KV2", "Sibling", 2));
    ASSERT_TRUE(m_store.SetDword("SOFTWARE\\Delmora", "Parent", 3));
    // The tree is named in other case and with a trailing separator, yet it is still found.
    EXPECT_TRUE(m_store.DeleteKeyTree("software\\delmora\\kv\\"));
    EXPECT_FALSE(m_store.KeyExists("SOFTWARE\\Delmora\\KV"));
    EXPECT_FALSE(m_store.KeyExists("SOFTWARE\\Delmora\\KV\\1.0\\Setting"));
    EXPECT_EQ(m_store.QueryDword("SOFTWARE\\Delmora\\KV\\1.0\\Setting", "Left"), std::nullopt);
    EXPECT_EQ(m_store.QueryDword("SOFTWARE\\Delmora\\KV2", "Sibling"), 2u);
    EXPECT_EQ(m_store.QueryDword("SOFTWARE\\Delmora", "Parent"), 3u);
    // The parent loses KV from its subkey list but keeps its own values and its other child.
    EXPECT_EQ(m_store.SubkeyNames("SOFTWARE\\Delmora"), (std::vector<std::string>{"KV2"}));
    // A tree that is already gone reports false, and the empty root path is refused rather than
    // wiping the whole store.
    EXPECT_FALSE(m_store.DeleteKeyTree("SOFTWARE\\Delmora\\KV"));
    EXPECT_FALSE(m_store.DeleteKeyTree(""));
}

TEST_F(SettingsStoreTest, DamagedStoreReadsAsAbsentAndKeepsWhatWritesDoNotTouch) {
    // The s suffix makes this a std::string literal that keeps the embedded NUL byte; a plain char
    // literal would end at it.
    const std::string junk = "garbage before any key\n\xff\xfe\x00\x01\n"s;
    // Each entry below Setting breaks one rule: no type marker, a stray letter, 4294967296 (one
    // above the 32-bit maximum), a minus sign, no digits, no closing quote, the unknown escape \q,
    // a hex escape with one digit, and an escaped final quote. A line without '=' is also
    // included.
    const std::string damaged = junk +
                                "[SOFTWARE\\Delmora\\KV\\1.0\\Setting]\n"
                                "NoMarker=5\n"
                                "BadNumber=dword:12x\n"
                                "TooBig=dword:4294967296\n"
                                "Negative=dword:-1\n"
                                "EmptyNumber=dword:\n"
                                "Unterminated=sz:\"abc\n"
                                "BadEscape=sz:\"a\\qb\"\n"
                                "ShortHex=sz:\"a\\x4\"\n"
                                "TrailingBackslash=sz:\"a\\\"\n"
                                "just junk without equals\n"
                                "Good=dword:9\n"
                                "GoodText=sz:\"ok\"\n";
    WriteFile(StorePath(), damaged);
    // NoMarker fails both typed queries.
    for (const char* name : {"NoMarker", "BadNumber", "TooBig", "Negative", "EmptyNumber"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_store.QueryDword(kSetting, name), std::nullopt);
    }
    for (const char* name :
         {"NoMarker", "Unterminated", "BadEscape", "ShortHex", "TrailingBackslash"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_store.QueryString(kSetting, name), std::nullopt);
    }
    // Good entries after the damaged lines still read, so one bad line does not spoil its section.
    EXPECT_EQ(m_store.QueryDword(kSetting, "Good"), 9u);
    EXPECT_EQ(m_store.QueryString(kSetting, "GoodText"), "ok");

    // Rewriting a damaged value replaces its line with a well-formed one.
    ASSERT_TRUE(m_store.SetDword(kSetting, "BadNumber", 12));
    EXPECT_EQ(m_store.QueryDword(kSetting, "BadNumber"), 12u);
    ASSERT_TRUE(m_store.SetDword(kSetting, "New", 1));
    // The expected file is the damaged text with only two changes: the junk and the unreadable
    // lines are kept byte for byte.
    std::string expected = damaged;
    // "dword:12x" is nine characters long.
    expected.replace(expected.find("dword:12x"), 9, "dword:12");
    // The GoodText line is seventeen characters long, so the new value lands right after it, at
    // the end of its section.
    expected.insert(expected.find("GoodText=sz:\"ok\"\n") + 17, "New=dword:1\n");
    // The ancestor sections were missing from the damaged file, so the write adds them at the end
    // of the file, after all existing content.
    expected +=
        "[SOFTWARE]\n[SOFTWARE\\Delmora]\n[SOFTWARE\\Delmora\\KV]\n[SOFTWARE\\Delmora\\KV\\1.0]\n";
    EXPECT_EQ(ReadFile(StorePath()), expected);
}

TEST(SettingsStore, DefaultPathFollowsConfigHome) {
    TempDir dir;
    // getenv's result may not outlive a later setenv, so copies are kept in strings for the
    // restore at the end.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string configValue = savedConfig != nullptr ? savedConfig : "";
    const std::string homeValue = savedHome != nullptr ? savedHome : "";
    setenv("XDG_CONFIG_HOME", (dir.path() + "config").c_str(), 1);
    // An absolute XDG_CONFIG_HOME gives the store path <config>/korvane/registry.
    EXPECT_EQ(SettingsStore::DefaultPath(), dir.path() + "config/korvane/registry");

    SettingsStore store = SettingsStore::Default();
    ASSERT_TRUE(store.SetDword(kSetting, "FirstBoot", 1));
    // A second default store reads the same file and sees the value.
    EXPECT_EQ(SettingsStore::Default().QueryDword(kSetting, "FirstBoot"), 1u);
    struct stat status {};
    ASSERT_EQ(stat((dir.path() + "config/korvane").c_str(), &status), 0);
    // The created directory is 0700 and the file 0600, so only the owner can read them.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(store.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A relative value is ignored, as the base directory rules say.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("HOME", (dir.path() + "home").c_str(), 1);
    // Once the relative value is ignored, the path falls back to $HOME/.config.
    EXPECT_EQ(SettingsStore::DefaultPath(), dir.path() + "home/.config/korvane/registry");
    // The environment is restored: a variable that was unset before is unset again rather than set
    // to empty, so later tests see the environment they started with.
    for (const auto& [variable, saved, value] :
         {std::tuple{"XDG_CONFIG_HOME", savedConfig, configValue},
          std::tuple{"HOME", savedHome, homeValue}}) {
        if (saved != nullptr) {
            setenv(variable, value.c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
}

TEST(SettingsStore, UnwritableLocationFailsQuietly) {
    TempDir dir;
    WriteFile(dir.path() + "file", "a regular file");
    // The path runs through a regular file, so its directories can never be created.
    SettingsStore store(dir.path() + "file/korvane/registry");
    // Every write returns false and every read gives absent or false; nothing throws.
    EXPECT_FALSE(store.SetDword(kSetting, "Left", 1));
    EXPECT_FALSE(store.SetString(kSetting, "Name", "x"));
    EXPECT_FALSE(store.CreateKey(kSetting));
    EXPECT_FALSE(store.DeleteValue(kSetting, "Left"));
    EXPECT_FALSE(store.DeleteKeyTree(kSetting));
    EXPECT_EQ(store.QueryDword(kSetting, "Left"), std::nullopt);
    EXPECT_FALSE(store.KeyExists(kSetting));
}

TEST(SettingsStore, ValueNamesTheFileCannotHoldAreRefused) {
    TempDir dir;
    SettingsStore store(dir.path() + "registry");
    // An '=' in a value name would split the name=value line, and a line break would split the
    // line itself; the empty key path is refused too.
    EXPECT_FALSE(store.SetDword(kSetting, "a=b", 1));
    EXPECT_FALSE(store.SetString(kSetting, "line\nbreak", "x"));
    EXPECT_FALSE(store.SetDword("", "Left", 1));
    // The unnamed value is a value like any other.
    ASSERT_TRUE(store.SetString(kSetting, "", "default"));
    EXPECT_EQ(store.QueryString(kSetting, ""), "default");
}

// Five forked processes each write 20 values of their own to a store whose directory does not
// exist yet. All 100 values must be present at the end, so no writer's update may erase another's.
TEST(SettingsStore, ProcessesSettingValuesAtOnceLoseNone) {
    constexpr int kProcesses = 5;
    constexpr int kValuesEach = 20;
    TempDir dir;
    const std::string path = dir.path() + "korvane/registry";
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            SettingsStore store(path);
            for (int i = 0; i < kValuesEach; ++i) {
                const std::string name = "P" + std::to_string(p) + "V" + std::to_string(i);
                // The value is p*100+i, unique to each writer and index; for example, P3V7 holds
                // 307.
                if (!store.SetDword(kSetting, name, static_cast<std::uint32_t>(p * 100 + i))) {
                    // A child reports failure only through its exit status; _exit skips the test
                    // framework's exit handlers in the forked copy.
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Each child must have exited normally with status 0, meaning all of its writes returned
        // true.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore store(path);
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = "P" + std::to_string(p) + "V" + std::to_string(i);
            EXPECT_EQ(store.QueryDword(kSetting, name), static_cast<std::uint32_t>(p * 100 + i))
                << name;
        }
    }
}

}  // namespace
