// Installations into real folders with the real module programs.

#include "installer/install_steps.h"

#include "common/registry_access.h"
#include "installer/desktop_entry.h"
#include "modulekit/category_registration.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_error.h"
#include "tests/installer/steps/install_fixture.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using installer_testing::BuiltModules;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::WriteFile;

// "<absent>" marks a value missing under the uninstall key.
std::string UninstallValue(const char* name) {
    return platform::SettingsStore::Default().QueryString(kUninstallKey, name).value_or("<absent>");
}

// The validator is optional: "command -v" fails when it is not installed, and the checks that use
// it are then skipped.
bool HaveDesktopFileValidate() {
    return RunCommand({"sh", "-c", "command -v desktop-file-validate"}).code == 0;
}

class Install : public installer_testing::InstallFixture {
protected:
    // Each built module once, in registration order, named by its program.
    void ExpectOneEntryPerBuiltModule() {
        // The count equal to the number of modules, with index n naming module n, shows that each
        // module is registered once and in order, even after a repeated installation.
        const std::vector<std::string> modules = BuiltModules();
        ASSERT_EQ(ReadRegDword(kCategoryCount, 0), modules.size());
        for (std::size_t n = 0; n < modules.size(); ++n) {
            EXPECT_EQ(ReadRegString(ModuleNameValue(static_cast<int>(n)), ""), modules[n]);
        }
    }
};

TEST_F(Install, PutsEveryPackageFileInPlaceAndRegistersEveryModule) {
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_TRUE(m_reports.empty());

    const std::vector<std::string> files = PackageFiles(m_package.path());
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::is_regular_file(Installed(file)));
        EXPECT_EQ(ReadFile(Installed(file)), ReadFile(m_package.path() + file));
        // Copies keep the package's permission bits as well as its contents.
        EXPECT_EQ(platform::FileMode(Installed(file)), platform::FileMode(m_package.path() + file));
    }
    for (const char* program : {"kv", "kvport", "kvinstall"}) {
        // 0111 holds the execute bits for owner, group and others; all three must be set on each
        // program.
        EXPECT_EQ(platform::FileMode(Installed(program)) & 0111, 0111) << program;
    }
    EXPECT_TRUE(fs::is_regular_file(Installed("alarm/alarm.wav")));
    // log and work are created even though no package file lies in them.
    for (const char* sub : {"alarm", "log", "work"}) {
        EXPECT_TRUE(fs::is_directory(Installed(sub))) << sub;
    }
    // The fixture's settings file, notes and log are not copied, and no config entry is made.
    for (const char* foreign : {"korvanet.kvd", "notes.txt", "log/2026-01-01.kvl", "config"}) {
        EXPECT_FALSE(fs::exists(Installed(foreign))) << foreign;
    }
    ExpectOneEntryPerBuiltModule();

    EXPECT_EQ(UninstallValue("DisplayName"), "Korvane Version 1.0");
    const std::vector<std::string> command =
        platform::SplitCommandLine(UninstallValue("UninstallString"));
    // Split again, the uninstall command must give exactly the installed kvinstall followed by
    // "/u".
    EXPECT_EQ(command, (std::vector<std::string>{Installed("kvinstall"), "/u"}));

    for (const std::string& entry : {m_home.DesktopEntry(), m_home.MenuEntry()}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(fs::is_regular_file(entry));
        EXPECT_TRUE(DesktopEntryStarts(ReadFile(entry), Installed("kv")));
        if (HaveDesktopFileValidate()) {
            const auto checked = RunCommand({"desktop-file-validate", entry});
            EXPECT_EQ(checked.code, 0) << checked.output;
            // Any output, warnings included, fails the check, not just a nonzero exit code.
            EXPECT_EQ(checked.output, "");
        }
    }
    // Only the desktop shortcut is required to be executable; the menu entry is not checked for
    // this.
    EXPECT_EQ(platform::FileMode(m_home.DesktopEntry()) & 0111, 0111);
}

// Menus and the desktop show the application's own icon: it is installed with the programs,
// recorded for removal, and named by both shortcuts.
TEST_F(Install, BothShortcutsNameTheInstalledApplicationIcon) {
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    const std::string icon = Installed("korvane.png");
    ASSERT_TRUE(fs::is_regular_file(icon));
    // The installed icon must begin with the PNG signature bytes.
    EXPECT_EQ(ReadFile(icon).rfind("\x89PNG", 0), 0u);
    const std::vector<std::string> listed = ReadInstalledFileList(m_folder + "/");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "korvane.png"), listed.end());
    for (const std::string& entry : {m_home.DesktopEntry(), m_home.MenuEntry()}) {
        SCOPED_TRACE(entry);
        EXPECT_NE(ReadFile(entry).find("\nIcon=" + icon + "\n"), std::string::npos)
            << ReadFile(entry);
        if (HaveDesktopFileValidate()) {
            const auto checked = RunCommand({"desktop-file-validate", entry});
            EXPECT_EQ(checked.code, 0) << checked.output;
            EXPECT_EQ(checked.output, "");
        }
    }
}

TEST_F(Install, TheUninstallCommandSurvivesAnyFolderName) {
    // Names with a quote, a trailing backslash and a backslash before a quote must round-trip
    // through UninstallCommand and SplitCommandLine to the exact path.
    for (const char* name : {"Tools \"beta\"", "ends with backslash\\", "a\\\"b"}) {
        SCOPED_TRACE(name);
        const std::string folder = m_place.path() + name;
        EXPECT_EQ(platform::SplitCommandLine(UninstallCommand(folder)),
                  (std::vector<std::string>{folder + "/kvinstall", "/u"}));
    }
}

TEST_F(Install, ASecondInstallationReplacesRunningProgramsAndKeepsOneEntryPerModule) {
    // A program that runs for a while stands in for the mail sender: a running program cannot
    // be written in place.
    fs::copy_file("/bin/sleep", m_package.path() + "kvsmail", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    platform::ChildProcess running;
    ASSERT_TRUE(running.Start(std::vector<std::string>{Installed("kvsmail"), "30"}));

    // Changed contents show that the second installation really replaced the console.
    WriteFile(m_package.path() + "kv", "#!/bin/sh\n# a newer console\n");
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(ReadFile(Installed("kv")), "#!/bin/sh\n# a newer console\n");
    // The process started from the earlier copy keeps running through the replacement.
    EXPECT_TRUE(running.IsRunning());
    ExpectOneEntryPerBuiltModule();
    running.Kill();
    running.Wait();
    // No temporary copy is left beside the programs.
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".kvtmp"), std::string::npos)
            << entry.path();
    }
}

TEST_F(Install, AFolderThatCannotBeMadeIsReportedWithTheSystemsReason) {
    // With a plain file as its parent the folder cannot be made (ENOTDIR). Exactly one report
    // follows, and no module, uninstall entry or shortcut exists, because the folder step comes
    // before all of them.
    WriteFile(m_place.path() + "plain-file", "x");
    m_folder = m_place.path() + "plain-file/Korvane";
    EXPECT_FALSE(::Install(m_package.path(), m_folder, Reporter()));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], std::string(kFolderFailedText) + platform::SystemErrorText(ENOTDIR));
    EXPECT_EQ(ReadRegDword(kCategoryCount, 0), 0u);
    EXPECT_EQ(UninstallValue("DisplayName"), "<absent>");
    EXPECT_FALSE(fs::exists(m_home.DesktopEntry()));
}

TEST_F(Install, ExistingFoldersAreAccepted) {
    // A folder and file already present are neither refused nor overwritten.
    fs::create_directories(Installed("log"));
    WriteFile(Installed("log/2026-01-01.kvl"), "kept");
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_EQ(ReadFile(Installed("log/2026-01-01.kvl")), "kept");
}

TEST_F(Install, AModuleThatFailsStopsTheRegistrationThere) {
    // -10, the exit code of a module given no argument.
    WriteFile(m_package.path() + "kvping", "#!/bin/sh\nexit 246\n");
    // owner_all gives the script its execute bit so that it can run.
    fs::permissions(m_package.path() + "kvping", fs::perms::owner_all);
    EXPECT_FALSE(::Install(m_package.path(), m_folder, Reporter()));
    // The failing module yields the single report kRegistrationFailedText, and the later steps,
    // the uninstall entry and both shortcuts, never run.
    EXPECT_EQ(m_reports, (std::vector<std::string>{std::string(kRegistrationFailedText)}));
    // kvport comes after kvping.
    EXPECT_EQ(ReadRegDword(kCategoryCount, 0), 0u);
    EXPECT_EQ(UninstallValue("UninstallString"), "<absent>");
    EXPECT_FALSE(fs::exists(m_home.DesktopEntry()));
    EXPECT_FALSE(fs::exists(m_home.MenuEntry()));
}

TEST_F(Install, APackageWithoutTheConsoleFailsSilently) {
    fs::remove(m_package.path() + "kv");
    // Without kv the installation fails with no report and registers nothing.
    EXPECT_FALSE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(ReadRegDword(kCategoryCount, 0), 0u);
}

TEST_F(Install, APackageWithoutAModuleEndsAtThatModuleSilently) {
    fs::remove(m_package.path() + "kvpop3");
    // A missing module program fails without any report, unlike a module that runs and exits with
    // an error.
    EXPECT_FALSE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_TRUE(m_reports.empty());
    // The five before it stay registered: nothing is undone after a failure.
    EXPECT_EQ(ReadRegDword(kCategoryCount, 0), 5u);
    EXPECT_EQ(UninstallValue("UninstallString"), "<absent>");
    EXPECT_FALSE(fs::exists(m_home.DesktopEntry()));
}

TEST_F(Install, ShortcutsThatCannotBeWrittenFailTheInstallationAfterEverythingElse) {
    // A file named Desktop blocks the desktop folder. The shortcut step comes last, so the
    // uninstall entry and module registrations are already in place when it fails with its one
    // report.
    WriteFile(m_home.path() + "Desktop", "a file where the desktop folder should be");
    EXPECT_FALSE(::Install(m_package.path(), m_folder, Reporter()));
    EXPECT_EQ(m_reports, (std::vector<std::string>{std::string(kShortcutFailedText)}));
    EXPECT_EQ(UninstallValue("DisplayName"), "Korvane Version 1.0");
    EXPECT_GE(ReadRegDword(kCategoryCount, 0), 1u);
}

}  // namespace
