#pragma once

// Limits of one HTTP request beyond the task's time-out, shared with the console, whose run
// bound for the HTTP category must cover them.

#include <cstddef>
#include <cstdint>

// A body is only kept for the response file: 4 MiB holds any ordinary page, and an endless
// body stops there.
inline constexpr std::size_t kHttpBodyMaxBytes = 4u << 20;
// The time-out ends with the response head; a slow body gets this long after it, then is cut.
inline constexpr std::uint32_t kHttpBodyTimeMs = 30000;
