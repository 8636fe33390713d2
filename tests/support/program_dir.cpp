/*
 * Builds a throwaway installation for tests by copying the named built programs into a temporary
 * directory and making its data subfolders. It points XDG_CONFIG_HOME, XDG_RUNTIME_DIR and the
 * in-process program directory there until destruction, which brings back the previous
 * environment. Run starts a copied program as a child and waits for it, and PutSection edits an
 * INI file through the profile editor.
 */
#include "tests/support/program_dir.h"

#include "common/app_directory.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace testing_support {

namespace {

// Saves both the value and whether the variable existed, so Restore can tell an unset variable
// from an empty one.
void Remember(const char* name, std::string* value, bool* had) {
    const char* current = std::getenv(name);
    *had = current != nullptr;
    if (current != nullptr) {
        *value = current;
    }
}

void Restore(const char* name, const std::string& value, bool had) {
    if (had) {
        setenv(name, value.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

TempProgramDir::TempProgramDir(std::initializer_list<std::string> programs) {
    namespace fs = std::filesystem;
    for (const std::string& program : programs) {
        std::error_code error;
        fs::copy_file(std::string(KV_PROGRAM_DIR) + "/" + program, path() + program, error);
        // A failed copy only records a test failure; construction goes on without that program.
        EXPECT_FALSE(error) << "copying " << program << ": " << error.message();
    }
    for (const char* sub : {"log", "work", "alarm", "config", "run"}) {
        fs::create_directory(path() + sub);
    }
    // Only the owner may use the runtime folder, as the XDG base directory specification asks of
    // XDG_RUNTIME_DIR.
    fs::permissions(path() + "run", fs::perms::owner_all);
    Remember("XDG_CONFIG_HOME", &m_oldConfig, &m_hadConfig);
    Remember("XDG_RUNTIME_DIR", &m_oldRuntime, &m_hadRuntime);
    setenv("XDG_CONFIG_HOME", (path() + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path() + "run").c_str(), 1);
    OverrideAppDirectory(path());
}

TempProgramDir::~TempProgramDir() {
    // Undoes the constructor's steps in reverse order: the program directory override first, then
    // the two variables.
    OverrideAppDirectory("");
    Restore("XDG_CONFIG_HOME", m_oldConfig, m_hadConfig);
    Restore("XDG_RUNTIME_DIR", m_oldRuntime, m_hadRuntime);
}

std::string TempProgramDir::RegistryFile() const { return path() + "config/korvane/registry"; }

platform::ExitStatus TempProgramDir::Run(const std::string& program,
                                         const std::vector<std::string>& args) {
    std::vector<std::string> argv{ProgramPath(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildProcess child;
    std::string error;
    if (!child.Start(argv, &error)) {
        ADD_FAILURE() << "cannot start " << program << ": " << error;
        // No child ran, so the test is failed and {true, -1} is returned without waiting.
        return {true, -1};
    }
    return child.Wait();
}

void PutSection(const std::string& file, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    EXPECT_TRUE(platform::EditProfile(file, [&](platform::ProfileDocument& document) {
        for (const auto& [key, value] : keys) {
            document.Set(section, key, value);
        }
        return true;
    })) << file;
}

}  // namespace testing_support
