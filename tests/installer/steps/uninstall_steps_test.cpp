// Removals of real installations: only what the installation put there goes, never while its
// console runs.

#include "installer/uninstall_steps.h"

#include "common/registry_access.h"
#include "installer/desktop_entry.h"
#include "modulekit/category_registration.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/installer/steps/install_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The console needs a moment to start; a bound, not a timing.
constexpr int kStartWaitMs = 10000;

// Adds to the install fixture a way to start the installed console, a probe for the program's
// settings tree and a full snapshot of what an installation writes; m_environment holds the
// display setting that StartConsole makes for the child.
class Uninstall : public installer_testing::InstallFixture {
protected:
    // Every test starts from a fresh installation of the fixture's package into m_folder, with no
    // reports and the uninstall entry present, so each test may take those files, entries and
    // shortcuts as given.
    void SetUp() override {
        ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
        ASSERT_TRUE(m_reports.empty());
        ASSERT_TRUE(platform::SettingsStore::Default().KeyExists(kUninstallKey));
    }
    // A console on no screen at all, which runs until it is killed.
    void StartConsole(platform::ChildProcess& console, const std::string& program) {
        // Set before Start so it is in place when the child is started; the offscreen platform
        // lets the console run with no display at all.
        m_environment.Set("QT_QPA_PLATFORM", "offscreen");
        ASSERT_TRUE(console.Start(std::vector<std::string>{program}));
        // The folder is the program path up to its last slash, e.g. "/p/inst/kv" gives "/p/inst",
        // and it is this folder, not the child, that IsConsoleRunning is asked about.
        const std::string folder = program.substr(0, program.rfind('/'));
        // Polls in 20 ms steps, so at most 500 sleeps; reaching the bound is not a failure by
        // itself, only a child that has already ended fails the assertion below.
        for (int waited = 0; waited < kStartWaitMs && !IsConsoleRunning(folder); waited += 20) {
            platform::SleepMs(20);
        }
        ASSERT_TRUE(console.IsRunning());
    }
    // The tests treat this key's absence as the module settings having been removed, while its
    // parent key must remain.
    static bool SettingsTreeExists() {
        return platform::SettingsStore::Default().KeyExists("SOFTWARE\\Delmora\\KV");
    }
    // Every category entry, the uninstall entry, the shortcuts and every installed file (by a
    // hash of its bytes), one line each.
    std::vector<std::string> Snapshot() const {
        // Lines come in a fixed order, so comparing two snapshots with EXPECT_EQ shows any entry
        // or file that changed, appeared or went away.
        std::vector<std::string> lines;
        const platform::SettingsStore store = platform::SettingsStore::Default();
        // An absent count reads as 0, which gives "count 0" and no category lines at all.
        const std::uint32_t count = ReadRegDword(kCategoryCount, 0);
        lines.push_back("count " + std::to_string(count));
        for (int n = 0; n < static_cast<int>(count); ++n) {
            // Each category line joins id, category name, module name and version; a missing
            // string shows as "<absent>", so a removed value never looks like an empty one.
            lines.push_back(std::to_string(ReadRegDword(CategoryIdValue(n), 0)) + " " +
                            ReadRegString(CategoryNameValue(n), "<absent>") + " " +
                            ReadRegString(ModuleNameValue(n), "<absent>") + " " +
                            ReadRegString(ModuleVersionValue(n), "<absent>"));
        }
        for (std::string_view value : {kDisplayNameValue, kUninstallStringValue}) {
            lines.push_back(std::string(value) + " " +
                            store.QueryString(kUninstallKey, value).value_or("<absent>"));
        }
        // The installed file list is added to the package's files so that its removal or change is
        // seen as well.
        std::vector<std::string> files = PackageFiles(m_package.path());
        files.emplace_back(kInstalledFileList);
        for (const std::string& file : files) {
            // Files are compared by a std::hash of their contents to keep lines short; a path that
            // is missing or not a regular file gives "<absent>".
            lines.push_back(
                file + " " +
                (fs::is_regular_file(Installed(file))
                     ? std::to_string(std::hash<std::string>{}(ReadFile(Installed(file))))
                     : std::string("<absent>")));
        }
        // Shortcuts are kept whole, since their text names the installation they start.
        for (const std::string& entry : {m_home.DesktopEntry(), m_home.MenuEntry()}) {
            lines.push_back(entry + " " +
                            (fs::exists(entry) ? ReadFile(entry) : std::string("<absent>")));
        }
        return lines;
    }

    testing_support::ScopedEnvironment m_environment;
};

TEST_F(Uninstall, RemovesWhatTheInstallationPutThereAndKeepsTheRest) {
    WriteFile(Installed("my-notes.txt"), "mine");
    WriteFile(Installed("alarm/my-bell.wav"), "RIFF");
    WriteFile(Installed("log/2026-01-01.kvl"), "a day's log");
    fs::create_directories(Installed("work/nested"));
    WriteFile(Installed("korvanet.kvd"), "[web]\n");
    // A folder beside the installation, holding a file named like the console, checks that removal
    // never reaches outside m_folder.
    const std::string sibling = m_place.path() + "Other";
    fs::create_directories(sibling);
    WriteFile(sibling + "/kv", "another program called kv");

    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_TRUE(m_reports.empty());

    for (const std::string& file : PackageFiles(m_package.path())) {
        EXPECT_FALSE(fs::exists(Installed(file))) << file;
    }
    EXPECT_FALSE(fs::exists(Installed(std::string(kInstalledFileList))));
    // alarm, log and work are folders the package also creates, so each must survive while it
    // still holds something the installation did not put there.
    for (const char* kept : {"my-notes.txt", "alarm/my-bell.wav", "log/2026-01-01.kvl",
                             "work/nested", "korvanet.kvd"}) {
        EXPECT_TRUE(fs::exists(Installed(kept))) << kept;
    }
    EXPECT_EQ(ReadFile(sibling + "/kv"), "another program called kv");

    EXPECT_FALSE(SettingsTreeExists());
    // Only the program's own subtree goes; the key above it stays.
    EXPECT_TRUE(platform::SettingsStore::Default().KeyExists("SOFTWARE\\Delmora"));
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists(kUninstallKey));
    EXPECT_FALSE(fs::exists(m_home.DesktopEntry()));
    EXPECT_FALSE(fs::exists(m_home.MenuEntry()));
    // Only the entries go; the desktop folder itself stays.
    EXPECT_TRUE(fs::is_directory(m_home.path() + "Desktop"));
}

TEST_F(Uninstall, AFolderWithNothingElseGoesEntirely) {
    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    // With nothing foreign inside, the installation folder itself goes, but the folder that held
    // it stays.
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_TRUE(fs::is_directory(m_place.path()));
}

TEST_F(Uninstall, AnInstallationIntoTheHomeFolderTakesNothingOfTheUsers) {
    ASSERT_TRUE(::Uninstall(m_folder, Reporter()));
    // The home path without its trailing separator; the user's files are written before the second
    // install, so that installation never lists them as its own.
    m_folder = m_home.path().substr(0, m_home.path().size() - 1);
    WriteFile(Installed(".bashrc"), "mine");
    fs::create_directories(Installed("log"));
    WriteFile(Installed("log/syslog"), "mine");
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));

    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_EQ(ReadFile(Installed(".bashrc")), "mine");
    EXPECT_EQ(ReadFile(Installed("log/syslog")), "mine");
    // Everything the package put into the home folder goes, its folders included, because they
    // held nothing of the user's.
    EXPECT_FALSE(fs::exists(Installed("kv")));
    EXPECT_FALSE(fs::exists(Installed("work")));
    EXPECT_FALSE(fs::exists(Installed("alarm")));
}

TEST_F(Uninstall, IsRefusedWhileTheInstalledConsoleRuns) {
    platform::ChildProcess console;
    StartConsole(console, Installed("kv"));
    EXPECT_FALSE(::Uninstall(m_folder, Reporter()));
    EXPECT_EQ(m_reports, (std::vector<std::string>{std::string(kConsoleRunningText)}));
    EXPECT_TRUE(fs::exists(Installed("kv")));
    EXPECT_TRUE(SettingsTreeExists());
    EXPECT_TRUE(fs::exists(m_home.DesktopEntry()));

    // Wait after Kill so that the process has ended before the retry; otherwise the second
    // Uninstall could still find the console running.
    console.Kill();
    console.Wait();
    m_reports.clear();
    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_FALSE(fs::exists(m_folder));
}

// A refusal comes before anything is touched: the modules keep their category entries.
TEST_F(Uninstall, ARefusalLeavesEveryEntryAndFileAsItWas) {
    platform::ChildProcess console;
    StartConsole(console, Installed("kv"));
    // Taken after the console is up, so both snapshots see the same state apart from whatever
    // Uninstall might touch.
    const std::vector<std::string> before = Snapshot();
    // Makes sure the snapshot covers one category entry per built module, so an unchanged snapshot
    // really shows that the modules kept theirs.
    ASSERT_EQ(ReadRegDword(kCategoryCount, 0), installer_testing::BuiltModules().size());
    EXPECT_FALSE(::Uninstall(m_folder, Reporter()));
    EXPECT_EQ(m_reports, (std::vector<std::string>{std::string(kConsoleRunningText)}));
    EXPECT_EQ(Snapshot(), before);
    console.Kill();
    console.Wait();
}

TEST_F(Uninstall, AFolderThatHoldsNoInstallationIsLeftAlone) {
    // pop_back drops the trailing separator, giving the package folder in the same form as
    // m_folder; it holds the package's files but was never installed into.
    std::string package = m_package.path();
    package.pop_back();
    EXPECT_FALSE(::Uninstall(package, Reporter()));
    EXPECT_EQ(m_reports, (std::vector<std::string>{std::string(kNotInstalledText)}));
    for (const std::string& file : PackageFiles(m_package.path())) {
        EXPECT_TRUE(fs::exists(m_package.path() + file)) << file;
    }
    EXPECT_TRUE(SettingsTreeExists());
    EXPECT_TRUE(fs::exists(m_home.DesktopEntry()));
}

TEST_F(Uninstall, AConsoleOfAnotherInstallationDoesNotHoldItBack) {
    platform::ChildProcess console;
    // This console runs from the package folder, not m_folder, so the running check must not
    // refuse, and Uninstall must leave the process alive.
    StartConsole(console, m_package.path() + "kv");
    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_TRUE(console.IsRunning());
    console.Kill();
    console.Wait();
}

TEST_F(Uninstall, ShortcutsAndTheEntryOfAnotherInstallationStay) {
    const std::string other = m_place.path() + "Other";
    // The second install points the shortcuts and the uninstall entry at other, so uninstalling
    // m_folder must leave them, because they now belong to other.
    ASSERT_TRUE(::Install(m_package.path(), other, Reporter()));

    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_TRUE(DesktopEntryStarts(ReadFile(m_home.DesktopEntry()), other + "/kv"));
    EXPECT_TRUE(DesktopEntryStarts(ReadFile(m_home.MenuEntry()), other + "/kv"));
    EXPECT_EQ(platform::SettingsStore::Default().QueryString(kUninstallKey, kUninstallStringValue),
              UninstallCommand(other));
}

TEST_F(Uninstall, AModuleThatCannotStartLeavesNothingOfTheSettingsBehind) {
    // Read and write only, with no execute bit, so kvport cannot be started; Uninstall must still
    // succeed and still remove the settings tree, the uninstall entry and the file.
    fs::permissions(Installed("kvport"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(::Uninstall(m_folder, Reporter()));
    EXPECT_FALSE(SettingsTreeExists());
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists(kUninstallKey));
    EXPECT_FALSE(fs::exists(Installed("kvport")));
}

TEST_F(Uninstall, ModulesRemoveTheirOwnEntries) {
    ASSERT_GE(ReadRegDword(kCategoryCount, 0), 1u);
    // Only the registration step, so the table can be seen after it.
    EXPECT_TRUE(RunModuleRegistration(m_folder, true, Reporter()));
    // The 12345 default comes back only if the count value is gone entirely; a count that was
    // merely set to 0 would fail here.
    EXPECT_EQ(ReadRegDword(kCategoryCount, 12345), 12345u);
    EXPECT_EQ(ReadRegString(ModuleNameValue(0), "<absent>"), "<absent>");
}

}  // namespace
