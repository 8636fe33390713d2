#pragma once

#include "common/list_limit.h"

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
