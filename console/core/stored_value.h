#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
class ProfileDocument;
}

// A value of a loaded INI file as the console reads it, through a 512-byte buffer: at most 511
// bytes, cut at a whole character; defaultValue when the section or key is missing.
std::string ReadStoredValue(const platform::ProfileDocument& document, std::string_view section,
                            std::string_view key, std::string_view defaultValue);

// The most entries a list section's count is taken for, far more than any installation lists:
// a damaged count must not make millions of entries.
inline constexpr std::size_t kMostListEntries = 100000;
