#pragma once

// The operation log written out as plain text, CSV or an HTML table, read again from disk and
// streamed line by line, so a day log of any size costs little memory.

#include <string>

enum class LogExportKind { Csv, Text, Html };

struct LogExportRequest {
    LogExportKind kind = LogExportKind::Text;
    std::string logPath;
    std::string targetPath;
    std::string logTitle;    // the log's name without extension
    std::string taskFilter;  // empty: every line
    std::string programTitle;
};

// Writes the export. The target (or, for a link, the file behind it) is written beside itself
// and renamed into place at the end, so a failure leaves no half-written file and an existing
// target as it was, mode included. Refuses (false with a text) a target that is the log itself.
// False with the system's text on a file error.
bool ExportLog(const LogExportRequest& request, std::string* error);
