#pragma once

// Exit codes of a check module process; only main returns them.

inline constexpr int kExitDone = 0;
inline constexpr int kExitCancelled = 2;
inline constexpr int kExitWriteFailed = -8;
inline constexpr int kExitTaskNotLoadable = -9;
inline constexpr int kExitNoArgument = -10;
// The dialog could not be shown (no display, or its library is missing); the reason goes to
// standard error. Callers treat it as an abnormal end.
inline constexpr int kExitNoDialog = -11;
// A lock file or the lock folder could be taken over by another user (a link, a FIFO, another
// user's folder): the run refuses to start; the reason goes to standard error.
inline constexpr int kExitUnsafeLock = -12;
