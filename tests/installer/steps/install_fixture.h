#pragma once

// A package folder like the one the build lays out, an empty place to install into, and a home
// folder and settings store of the test's own.

#include "installer/install_package.h"
#include "installer/install_steps.h"
#include "tests/support/child_reaper.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace installer_testing {

// The programs and dialog libraries built beside kvinstall, and the alarm sounds, copied into
// dir.
inline void CopyBuiltPackage(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::string built = std::string(KV_PROGRAM_DIR) + "/";
    for (const std::string& file : PackageFiles(built)) {
        std::error_code error;
        fs::create_directories(fs::path(dir + file).parent_path(), error);
        fs::copy_file(built + file, dir + file, fs::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << file << ": " << error.message();
    }
}

// The check modules, in registration order; every package holds all six.
inline std::vector<std::string> BuiltModules() {
    return std::vector<std::string>(kModulePrograms.begin(), kModulePrograms.end());
}

class InstallFixture : public ::testing::Test {
protected:
    InstallFixture() {
        CopyBuiltPackage(m_package.path());
        // What a package folder used as a program directory also holds, none of it to install.
        testing_support::WriteFile(m_package.path() + "korvanet.kvd", "[web]\nPort=80\n");
        testing_support::WriteFile(m_package.path() + "notes.txt", "mine");
        testing_support::WriteFile(m_package.path() + "log/2026-01-01.kvl", "log");
    }

    ReportError Reporter() {
        return [this](const std::string& text) { m_reports.push_back(text); };
    }
    std::string Installed(const std::string& name) const { return InFolder(m_folder, name); }

    // First, so it goes last: it ends whatever a test started.
    testing_support::ChildReaper m_reaper;
    testing_support::TempHome m_home;
    testing_support::TempProgramDir m_package{"kv", "kvinstall"};
    testing_support::TempDir m_place;
    std::string m_folder = m_place.path() + "My Korvane";
    std::vector<std::string> m_reports;
};

}  // namespace installer_testing
