/*
 * Stores a ping task in its section of the task data file and writes a run's outcome. Load reads
 * the required keys and the three other texts, and remembers the server it loaded. Save rewrites
 * every key in one edit of the profile, with the ping category and the fixed no-port value, and
 * compares the current server with the remembered one to decide whether the trouble state stays.
 * WriteResult passes the result text and code on.
 */
#include "PingTaskRecord.h"

#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_result.h"
#include "modulekit/task_section.h"
#include "platform/profile.h"

#include <initializer_list>
#include <utility>

namespace {

// The category number Save writes for every ping task.
constexpr int kPingCategoryId = 1;
// What the console shows as "no port".
constexpr int kNoPort = -1;

}  // namespace

bool CPingTaskRecord::Load() {
    if (m_taskName.empty()) {
        return false;
    }
    const TaskSectionReader section(m_taskName);
    // Required keys in order; fields read before a missing one keep their new values.
    if (!section.ReadRequired(kKeyEnableTask, &m_enableTask) ||
        !section.ReadRequired(kKeyServer, &m_server)) {
        return false;
    }
    // Taken only once Server was read, so a load that fails earlier keeps the previous loaded
    // server.
    m_loadedServer = m_server;
    // The remaining required keys, read in this order; the first missing one ends the load with
    // false.
    for (auto [key, field] :
         {std::pair{kKeyInterval, &m_interval}, std::pair{kKeyRetryCount, &m_retryCount},
          std::pair{kKeyTimeOut, &m_timeOut}, std::pair{kKeyTroubleAction, &m_troubleAction}}) {
        if (!section.ReadRequired(key, field)) {
            return false;
        }
    }
    section.ReadOtherTexts(&m_otherAccount, &m_otherAlarm, &m_otherProgram);
    return true;
}

bool CPingTaskRecord::Save() {
    // A name the profile cannot hold as a section is refused before the file is touched.
    if (!platform::ProfileDocument::IsStorableSection(m_taskName)) {
        return false;
    }
    return platform::EditProfile(TaskDataFilePath(), [&](platform::ProfileDocument& document) {
        document.Set(m_taskName, kKeyEnableTask, FormatLong(m_enableTask));
        document.Set(m_taskName, kKeyCategory, FormatLong(kPingCategoryId));
        document.Set(m_taskName, kKeyServer, m_server);
        // A task leaves its trouble state when its target changes.
        if (!m_loadedServer.empty() && m_loadedServer != m_server) {
            // An empty m_loadedServer, as for a task never loaded, keeps CurrentAction.
            document.DeleteKey(m_taskName, kKeyCurrentAction);
        }
        document.Set(m_taskName, kKeyPort, FormatLong(kNoPort));
        document.Set(m_taskName, kKeyInterval, FormatLong(m_interval));
        document.Set(m_taskName, kKeyRetryCount, FormatLong(m_retryCount));
        document.Set(m_taskName, kKeyTimeOut, FormatLong(m_timeOut));
        document.Set(m_taskName, kKeyTroubleAction, FormatLong(m_troubleAction));
        SetOtherTexts(document, m_taskName, m_otherAccount, m_otherAlarm, m_otherProgram);
        return true;
    });
}

bool CPingTaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
