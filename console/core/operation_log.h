#pragma once

// The operation log: one UTF-8 text file per local day of writing, log/YYYY-MM-DD.kvl in the
// program directory, a header line first and one tab-separated line per finished run.

#include <cstdint>
#include <string>

class CCategoryTable;
class CTaskRecord;
class DateTime;

// Default of the LogResult setting: every kind of result is logged.
inline constexpr std::uint32_t kLogResultAll = 15;

// The column titles, each led by its alignment byte; no line end.
std::string LogHeaderLine();
// The eight fields of the record's run joined by tabs; no line end.
std::string LogLine(const CTaskRecord& record, const CCategoryTable& categories);
// Whether a LogResult bit set lets a result code be logged.
bool LogResultAllows(std::uint32_t logResult, int checkResult);
// GetAppDirectory() + "log/" + the day as "%Y-%m-%d" + ".kvl"; empty for a day not valid.
std::string LogFilePath(const DateTime& day);

// The record's line (with its line end) and the file of the day of writing it goes to; false when
// nothing is to be written (an empty task name, a result the LogResult setting filters out).
// The path is empty when the day is not valid.
bool LogLineFor(const CTaskRecord& record, const CCategoryTable& categories,
                const DateTime& writeTime, std::string* path, std::string* line);
// Appends a line made by LogLineFor to its file, the file with its header first when new.
bool AppendLogLine(const std::string& path, const std::string& line, std::string* error = nullptr);

// Appends the record's line to the file of the day of writing (the second form takes that
// moment from the caller), the file with its header first when new. Nothing is written for an
// empty task name or a result the LogResult setting filters out; both return true. False with
// the system's text when the line could not be written; callers go on regardless.
bool WriteLogLine(const CTaskRecord& record, const CCategoryTable& categories,
                  std::string* error = nullptr);
bool WriteLogLine(const CTaskRecord& record, const CCategoryTable& categories,
                  const DateTime& writeTime, std::string* error = nullptr);
