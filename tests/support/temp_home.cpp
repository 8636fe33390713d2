/*
 * Saves each environment variable before changing it and restores them newest first, so a name
 * changed twice ends at its first saved value; TempHome uses this to point HOME at its own
 * temporary directory.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>

namespace testing_support {

ScopedEnvironment::~ScopedEnvironment() {
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->had) {
            setenv(saved->name.c_str(), saved->value.c_str(), 1);
        } else {
            unsetenv(saved->name.c_str());
        }
    }
}

void ScopedEnvironment::Remember(const std::string& name) {
    const char* current = std::getenv(name.c_str());
    m_saved.push_back({name, current != nullptr ? current : "", current != nullptr});
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

TempHome::TempHome() {
    std::string home = m_dir.path();
    // Drops the trailing slash, so HOME holds the bare directory path.
    home.pop_back();
    m_environment.Set("HOME", home);
    m_environment.Unset("XDG_DATA_HOME");
    m_environment.Unset("XDG_DESKTOP_DIR");
}

}  // namespace testing_support
