/*
 * Moves the log settings between a LogSettings value and the registry helpers, reading each value
 * with its default.
 */
#include "console/core/log_settings.h"

#include "common/registry_access.h"

LogSettings ReadLogSettings() {
    LogSettings settings;
    settings.deleteLog = ReadRegDword("DeleteLog", 0) != 0;
    settings.deleteLogSpan = ReadRegDword("DeleteLogSpan", kDefaultLogSpanDays);
    settings.logResult = ReadRegDword("LogResult", kLogResultAll);
    return settings;
}

bool WriteLogSettings(const LogSettings& settings) {
    bool written = WriteRegDword("DeleteLog", settings.deleteLog ? 1 : 0);
    if (settings.deleteLog) {
        written = WriteRegDword("DeleteLogSpan", settings.deleteLogSpan) && written;
    }
    // Each write is tried even after an earlier one fails, and any failure makes the result false.
    return WriteRegDword("LogResult", settings.logResult) && written;
}
