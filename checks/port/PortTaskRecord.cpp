#include "PortTaskRecord.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_result.h"
#include "modulekit/task_section.h"
#include "platform/profile.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr int kPortCategoryId = 2;

std::string DataFilePath() { return GetAppDirectory() + std::string(kTaskDataFile); }

}  // namespace

bool CPortTaskRecord::Load() {
    if (m_taskName.empty()) {
        return false;
    }
    const CTaskSectionReader section(m_taskName);
    // Required keys in order; fields read before a missing one keep their new values.
    if (!section.Required(kKeyEnableTask, m_enableTask) ||
        !section.Required(kKeyServer, m_server)) {
        return false;
    }
    m_loadedServer = m_server;
    if (!section.Required({{kKeyInterval, &m_interval},
                           {kKeyPort, &m_port},
                           {kKeyRetryCount, &m_retryCount},
                           {kKeyTroubleAction, &m_troubleAction}})) {
        return false;
    }
    m_otherAccount = section.Read(kKeyOtherAccount);
    m_otherAlarm = section.Read(kKeyOtherAlarm);
    m_otherProgram = section.Read(kKeyOtherProgram);
    return true;
}

bool CPortTaskRecord::Save() {
    if (!platform::ProfileDocument::IsStorableSection(m_taskName)) {
        return false;
    }
    return platform::EditProfile(DataFilePath(), [&](platform::ProfileDocument& document) {
        document.Set(m_taskName, kKeyEnableTask, FormatLong(m_enableTask));
        document.Set(m_taskName, kKeyCategory, FormatLong(kPortCategoryId));
        document.Set(m_taskName, kKeyServer, m_server);
        // A task leaves its trouble state when its target changes.
        if (!m_loadedServer.empty() && m_loadedServer != m_server) {
            document.DeleteKey(m_taskName, kKeyCurrentAction);
        }
        document.Set(m_taskName, kKeyPort, FormatLong(m_port));
        document.Set(m_taskName, kKeyInterval, FormatLong(m_interval));
        document.Set(m_taskName, kKeyRetryCount, FormatLong(m_retryCount));
        document.Set(m_taskName, kKeyTroubleAction, FormatLong(m_troubleAction));
        for (auto [key, value] : {std::pair{kKeyOtherAccount, &m_otherAccount},
                                  std::pair{kKeyOtherAlarm, &m_otherAlarm},
                                  std::pair{kKeyOtherProgram, &m_otherProgram}}) {
            if (value->empty()) {
                document.DeleteKey(m_taskName, key);
            } else {
                document.Set(m_taskName, key, *value);
            }
        }
        return true;
    });
}

bool CPortTaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
