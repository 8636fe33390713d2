#include "console/core/log_backlog.h"

#include "console/core/DateTime.h"
#include "console/core/operation_log.h"

bool LogBacklog::Write(const CTaskRecord& record, const CCategoryTable& categories,
                       const DateTime& writeTime) {
    Line line;
    // A line whose day is not known has no file to go to, now or later.
    if (!LogLineFor(record, categories, writeTime, &line.path, &line.text) || line.path.empty()) {
        return Flush();
    }
    if (m_held.size() >= kMostHeldLines) {
        m_held.pop_front();
        ++m_dropped;
    }
    m_held.push_back(std::move(line));
    return Flush();
}

bool LogBacklog::Flush() {
    while (!m_held.empty()) {
        if (!AppendLogLine(m_held.front().path, m_held.front().text)) {
            return false;
        }
        m_held.pop_front();
    }
    return true;
}
