#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Signed decimal as the stored files hold numbers: leading blanks, an optional sign, digits up
// to the first non-digit; 0 when there are none; saturates at the 32-bit limits.
std::int32_t ParseLong(std::string_view text);
// "%ld" of a 32-bit value.
std::string FormatLong(std::int32_t value);
