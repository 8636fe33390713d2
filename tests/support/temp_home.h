#pragma once

#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

namespace testing_support {

// Sets or unsets environment variables for this process and its children while it lives; each
// goes back to what it was, however the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);

    struct Saved {
        std::string name;
        std::string value;
        bool had = false;
    };
    std::vector<Saved> m_saved;
};

// A home folder of the test's own: HOME points at it, and XDG_DATA_HOME and XDG_DESKTOP_DIR are
// unset, so the user folders (applications menu, desktop) take their defaults inside it.
// XDG_CONFIG_HOME is left to TempProgramDir.
class TempHome {
public:
    TempHome();

    // With a trailing "/".
    const std::string& path() const { return m_dir.path(); }
    std::string MenuEntry() const { return path() + ".local/share/applications/Korvane.desktop"; }
    std::string DesktopEntry() const { return path() + "Desktop/Korvane.desktop"; }

private:
    TempDir m_dir;
    ScopedEnvironment m_environment;
};

}  // namespace testing_support
