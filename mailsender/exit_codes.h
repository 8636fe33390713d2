#pragma once

// Exit codes of the mail sender process; only main returns them.

inline constexpr int kMailExitDone = 0;  // mail sent, or server entry saved
inline constexpr int kMailExitCancelled = 2;
inline constexpr int kMailExitNoSockets = -1;  // kept for its meaning; Linux needs no start-up
inline constexpr int kMailExitNoServer = -2;   // no server entry was loaded in any pass
inline constexpr int kMailExitSmtpFailed = -3;
inline constexpr int kMailExitPopFailed = -4;
inline constexpr int kMailExitBadMailFile = -7;
inline constexpr int kMailExitWriteFailed = -8;
inline constexpr int kMailExitNotLoadable = -9;
inline constexpr int kMailExitNoArgument = -10;
// The server dialog could not be shown (no display, or its library is missing); the reason goes
// to standard error. The console treats it as an abnormal end.
inline constexpr int kMailExitNoDialog = -11;
// A stop signal (TERM, INT or HUP) ended the send before a server took the mail; the mail is in
// the send-error log.
inline constexpr int kMailExitInterrupted = -12;
