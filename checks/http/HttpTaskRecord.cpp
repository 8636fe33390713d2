#include "checks/http/HttpTaskRecord.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_result.h"
#include "modulekit/task_section.h"
#include "platform/profile.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

constexpr int kHtmlCategoryId = 3;

constexpr std::string_view kKeyUrl = "URL";
constexpr std::string_view kKeyUsePost = "UsePOST";
constexpr std::string_view kKeyPostOption = "PostOption";

std::string DataFilePath() { return GetAppDirectory() + std::string(kTaskDataFile); }

}  // namespace

bool CHttpTaskRecord::Load() {
    if (m_taskName.empty()) {
        return false;
    }
    const TaskSectionReader section(m_taskName);
    // Required keys in order; fields read before a missing one keep their new values.
    if (!section.ReadRequired(kKeyEnableTask, &m_enableTask) ||
        !section.ReadRequired(kKeyServer, &m_server) ||
        !section.ReadRequired({{kKeyInterval, &m_interval},
                               {kKeyPort, &m_port},
                               {kKeyRetryCount, &m_retryCount},
                               {kKeyTimeOut, &m_timeOut},
                               {kKeyTroubleAction, &m_troubleAction}}) ||
        !section.ReadRequired(kKeyUrl, &m_url)) {
        return false;
    }
    m_loadedUrl = m_url;
    if (!section.ReadRequired(kKeyUsePost, &m_usePost)) {
        return false;
    }
    if (m_usePost != 0) {
        m_postOption = section.Read(kKeyPostOption);
    }
    section.ReadLogin(&m_userId, &m_password);
    m_otherAccount = section.Read(kKeyOtherAccount);
    m_otherAlarm = section.Read(kKeyOtherAlarm);
    m_otherProgram = section.Read(kKeyOtherProgram);
    return true;
}

bool CHttpTaskRecord::Save() {
    if (!platform::ProfileDocument::IsStorableSection(m_taskName)) {
        return false;
    }
    return platform::EditProfile(DataFilePath(), [&](platform::ProfileDocument& document) {
        const auto setOrDelete = [&](std::string_view key, const std::string& value) {
            if (value.empty()) {
                document.DeleteKey(m_taskName, key);
            } else {
                document.Set(m_taskName, key, value);
            }
        };
        document.Set(m_taskName, kKeyEnableTask, FormatLong(m_enableTask));
        document.Set(m_taskName, kKeyCategory, FormatLong(kHtmlCategoryId));
        document.Set(m_taskName, kKeyServer, m_server);
        // A task leaves its trouble state when its page changes; a new task has none.
        if (!m_loadedUrl.empty() && m_loadedUrl != m_url) {
            document.DeleteKey(m_taskName, kKeyCurrentAction);
        }
        document.Set(m_taskName, kKeyPort, FormatLong(m_port));
        document.Set(m_taskName, kKeyInterval, FormatLong(m_interval));
        document.Set(m_taskName, kKeyRetryCount, FormatLong(m_retryCount));
        document.Set(m_taskName, kKeyTimeOut, FormatLong(m_timeOut));
        document.Set(m_taskName, kKeyTroubleAction, FormatLong(m_troubleAction));
        setOrDelete(kKeyOtherAccount, m_otherAccount);
        setOrDelete(kKeyOtherAlarm, m_otherAlarm);
        setOrDelete(kKeyOtherProgram, m_otherProgram);
        document.Set(m_taskName, kKeyUrl, m_url);
        document.Set(m_taskName, kKeyUsePost, FormatLong(m_usePost));
        setOrDelete(kKeyPostOption, m_usePost != 0 ? m_postOption : std::string());
        SetLogin(document, m_taskName, m_userId, m_password);
        return true;
    });
}

bool CHttpTaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
