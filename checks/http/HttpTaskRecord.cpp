/*
 * Loads and saves one HTTP task's keys in the section named by the task, and writes its result.
 * Load reads the required keys in a fixed order and fails at the first missing one. The URL as
 * loaded is kept in m_loadedUrl so that Save can tell a changed page and drop the task's current
 * action. Save writes every field in one EditProfile pass, also the fixed category id.
 */
#include "checks/http/HttpTaskRecord.h"

#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_result.h"
#include "modulekit/task_section.h"
#include "platform/profile.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// The category Save writes on every call, whatever the section held before.
constexpr int kHtmlCategoryId = 3;

constexpr std::string_view kKeyUrl = "URL";
constexpr std::string_view kKeyUsePost = "UsePOST";
constexpr std::string_view kKeyPostOption = "PostOption";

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
    // Under GET the option is not read, so m_postOption keeps what it held; Save deletes the key
    // in that case anyway.
    if (m_usePost != 0) {
        m_postOption = section.Read(kKeyPostOption);
    }
    // Login and the other texts are optional: their outcome is not checked and cannot fail the
    // load.
    section.ReadLogin(&m_userId, &m_password);
    section.ReadOtherTexts(&m_otherAccount, &m_otherAlarm, &m_otherProgram);
    return true;
}

bool CHttpTaskRecord::Save() {
    // A task name that cannot be a section writes nothing and returns false.
    if (!platform::ProfileDocument::IsStorableSection(m_taskName)) {
        return false;
    }
    return platform::EditProfile(TaskDataFilePath(), [&](platform::ProfileDocument& document) {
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
        SetOtherTexts(document, m_taskName, m_otherAccount, m_otherAlarm, m_otherProgram);
        document.Set(m_taskName, kKeyUrl, m_url);
        document.Set(m_taskName, kKeyUsePost, FormatLong(m_usePost));
        // GET or an empty option removes the key, so a body from an earlier POST setting is not
        // left in the file.
        if (m_usePost != 0 && !m_postOption.empty()) {
            document.Set(m_taskName, kKeyPostOption, m_postOption);
        } else {
            document.DeleteKey(m_taskName, kKeyPostOption);
        }
        SetLogin(document, m_taskName, m_userId, m_password);
        return true;
    });
}

bool CHttpTaskRecord::WriteResult() {
    // Stores the text and code that CHttpCheck::RunCheck left in the record.
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
