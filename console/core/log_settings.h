#pragma once

// The settings that decide which results the operation log keeps and when old logs are deleted.
// The log writer and the purge read them afresh each time, so a change counts at once.

#include "console/core/operation_log.h"

#include <cstdint>

inline constexpr std::uint32_t kLogResultSuccess = 1;
inline constexpr std::uint32_t kLogResultWarning = 2;
inline constexpr std::uint32_t kLogResultFailure = 4;
inline constexpr std::uint32_t kLogResultOther = 8;
inline constexpr std::uint32_t kDefaultLogSpanDays = 120;
inline constexpr std::uint32_t kMinLogSpanDays = 1;
inline constexpr std::uint32_t kMaxLogSpanDaysAllowed = 360;

struct LogSettings {
    bool deleteLog = false;                             // DeleteLog
    std::uint32_t deleteLogSpan = kDefaultLogSpanDays;  // DeleteLogSpan
    std::uint32_t logResult = kLogResultAll;            // LogResult
};

// The stored values, or their defaults.
LogSettings ReadLogSettings();
// DeleteLog and LogResult always; DeleteLogSpan only while deletion is on, so a stored span
// survives switching deletion off. False when the settings store cannot be written.
bool WriteLogSettings(const LogSettings& settings);
