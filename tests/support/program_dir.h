#pragma once

#include "platform/process.h"
#include "tests/support/temp_dir.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A whole installation of its own: the named programs copied in from the build, the data
// subfolders, and XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointed inside it (for this process and
// every child), so tests run side by side. Code run in-process sees it as its program directory.
class TempProgramDir {
public:
    explicit TempProgramDir(std::initializer_list<std::string> programs);
    ~TempProgramDir();

    const std::string& path() const { return m_dir.path(); }
    std::string DataFile() const { return path() + "korvanet.kvd"; }
    std::string RegistryFile() const;
    std::string ProgramPath(const std::string& program) const { return path() + program; }

    // Runs a program of this directory with the given arguments and waits for it.
    platform::ExitStatus Run(const std::string& program, const std::vector<std::string>& args);

private:
    TempDir m_dir;
    std::string m_oldConfig;
    std::string m_oldRuntime;
    bool m_hadConfig = false;
    bool m_hadRuntime = false;
};

// Sets the keys of one section of an INI file in one write; a failure fails the test.
void PutSection(const std::string& file, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace testing_support
