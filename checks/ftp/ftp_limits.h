#pragma once

// The bounds of one FTP attempt, shared with the console, whose run bound for the FTP category
// must cover them.

#include <cstdint>

// The TCP connect of the control and of a passive data connection: the system's usual time.
inline constexpr std::uint32_t kFtpConnectMs = 21000;
// Each server reply, a data connection that moves no byte, and the server's connect back in
// active mode: a minute each, as the system's own FTP client waited.
inline constexpr std::uint32_t kFtpReplyMs = 60000;
inline constexpr std::uint32_t kFtpStallMs = 60000;
inline constexpr std::uint32_t kFtpAcceptMs = 60000;
// A whole attempt (login, download, upload, delete), however steadily the data flows: ten
// minutes carry 300 MB down and up again at 1 MB/s. An attempt past it fails and is retried.
// Closing the connection then waits at most one more reply (to QUIT).
inline constexpr std::uint32_t kFtpAttemptMs = 600000;

// The largest download, larger than any file worth watching: an endless or huge file stops there
// instead of filling the disk.
inline constexpr std::uint64_t kFtpDownloadMaxBytes = std::uint64_t{512} << 20;
// The free space a download leaves on the program folder's file system, for the logs, the task
// data and the mail spool.
inline constexpr std::uint64_t kFtpFreeReserveBytes = std::uint64_t{64} << 20;
