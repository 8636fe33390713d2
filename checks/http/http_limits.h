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
// A status line's words are kept in a result to this many bytes: the result goes whole into the
// task file, the console's list and alert mails, and no real reason phrase comes near it. The
// same 4 KB the SMTP and POP3 checks keep of a server's line.
inline constexpr std::size_t kHttpStatusLineMaxBytes = 4096;
