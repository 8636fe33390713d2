#pragma once

// The machine-wide settings store: keys named by backslash paths (case-insensitive) holding
// 32-bit and text values, kept in one human-readable file with the INI layer's locked atomic
// writes. A damaged file never stops a caller: what cannot be read reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SettingsStore {
public:
    // $XDG_CONFIG_HOME/korvane/registry, or ~/.config/korvane/registry.
    static SettingsStore Default();
    static std::string DefaultPath();

    explicit SettingsStore(std::string path);

    const std::string& path() const { return m_path; }

    // Absent when the key or value is missing or not of that type.
    std::optional<std::uint32_t> QueryDword(std::string_view key, std::string_view name) const;
    std::optional<std::string> QueryString(std::string_view key, std::string_view name) const;

    // Create the key and its parents as needed. False when the store cannot be written, or for a
    // name with "=" or a line break. The unnamed value is the empty name.
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value);
    bool SetString(std::string_view key, std::string_view name, std::string_view value);
    bool CreateKey(std::string_view key);

    // True when the value existed and is gone.
    bool DeleteValue(std::string_view key, std::string_view name);
    // True when the key existed and it and every key below it are gone.
    bool DeleteKeyTree(std::string_view key);

    bool KeyExists(std::string_view key) const;
    // Names (last path element) of the direct subkeys.
    std::vector<std::string> SubkeyNames(std::string_view key) const;

private:
    bool SetValue(std::string_view key, std::string_view name, const std::string& stored);

    std::string m_path;
};

}  // namespace platform
