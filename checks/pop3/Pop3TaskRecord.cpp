/*
 * Loads and saves a POP3 task through the shared server-task helpers, which the account and
 * password extend as credential keys, and writes a run's result.
 */
#include "checks/pop3/Pop3TaskRecord.h"

#include "modulekit/server_task_record.h"
#include "modulekit/task_result.h"

#include <string_view>

namespace {

// The category number Save writes for every POP3 task.
constexpr int kPop3CategoryId = 6;

constexpr std::string_view kKeyAccount = "Account";
constexpr std::string_view kKeyPassword = "Password";

}  // namespace

bool CPop3TaskRecord::Load() {
    return LoadServerTask(*this, [&](const TaskSectionReader& section) {
        m_account = section.ReadCredential(kKeyAccount);
        m_password = section.ReadCredential(kKeyPassword);
    });
}

bool CPop3TaskRecord::Save() {
    return SaveServerTask(*this, kPop3CategoryId, [&](platform::ProfileDocument& document) {
        SetCredential(document, m_taskName, kKeyAccount, m_account);
        SetCredential(document, m_taskName, kKeyPassword, m_password);
    });
}

bool CPop3TaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
