#pragma once

// The console's operation log lines that could not be written yet (a full disk, a folder gone for
// a while): held in order and written before any later line, so a run is never left out of the
// log once the disk takes lines again.

#include <cstddef>
#include <deque>
#include <string>

class CCategoryTable;
class CTaskRecord;
class DateTime;

class LogBacklog {
public:
    // A day of lines at the most tasks and intervals the console runs; past it the oldest held
    // line gives way, so a disk that never recovers cannot eat the console's memory.
    static constexpr std::size_t kMostHeldLines = 100000;

    // Writes the held lines, then the record's line to the file of writeTime's day; whatever
    // cannot be written is held. False when a line is held.
    bool Write(const CTaskRecord& record, const CCategoryTable& categories,
               const DateTime& writeTime);
    // Writes the held lines; false while one still cannot be written.
    bool Flush();
    std::size_t held() const { return m_held.size(); }
    // Held lines that gave way to newer ones.
    std::size_t dropped() const { return m_dropped; }

private:
    struct Line {
        std::string path;
        std::string text;
    };
    std::deque<Line> m_held;
    std::size_t m_dropped = 0;
};
