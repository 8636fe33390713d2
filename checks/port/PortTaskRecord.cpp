#include "PortTaskRecord.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_result.h"
#include "platform/profile.h"

#include <initializer_list>
#include <utility>

namespace {

// Task sections are read as through a 65535-byte buffer.
constexpr std::size_t kValueBuffer = 65535;
constexpr int kPortCategoryId = 2;

std::string DataFilePath() { return GetAppDirectory() + std::string(kTaskDataFile); }

}  // namespace

bool CPortTaskRecord::Load() {
    if (m_taskName.empty()) {
        return false;
    }
    const std::string path = DataFilePath();
    auto read = [&](std::string_view key) {
        return platform::ReadProfileString(path, m_taskName, key, "", kValueBuffer);
    };
    // Required keys in order; fields read before a missing one keep their new values.
    std::string value = read(kKeyEnableTask);
    if (value.empty()) {
        return false;
    }
    m_enableTask = ParseLong(value);
    value = read(kKeyServer);
    if (value.empty()) {
        return false;
    }
    m_server = value;
    m_loadedServer = value;
    for (auto [key, field] : {std::pair{kKeyInterval, &m_interval}, std::pair{kKeyPort, &m_port},
                              std::pair{kKeyRetryCount, &m_retryCount},
                              std::pair{kKeyTroubleAction, &m_troubleAction}}) {
        value = read(key);
        if (value.empty()) {
            return false;
        }
        *field = ParseLong(value);
    }
    m_otherAccount = read(kKeyOtherAccount);
    m_otherAlarm = read(kKeyOtherAlarm);
    m_otherProgram = read(kKeyOtherProgram);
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
