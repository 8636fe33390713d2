/*
 * Load, Save and WriteResult defer to the shared server-task helpers for the common keys and the
 * file handling; the callbacks add only the authentication keys. The account and password go
 * through ReadCredential and SetCredential, so the stored form differs from the in-memory text.
 */
#include "checks/smtp/SmtpTaskRecord.h"

#include "modulekit/server_task_record.h"
#include "modulekit/task_result.h"

#include <string_view>

namespace {

// Passed to SaveServerTask as the category of every SMTP section.
constexpr int kSmtpCategoryId = 5;

constexpr std::string_view kKeyUseSmtpAuth = "UseSmtpAuth";
constexpr std::string_view kKeyAccount = "Account";
constexpr std::string_view kKeyPassword = "Password";

}  // namespace

bool CSmtpTaskRecord::Load() {
    return LoadServerTask(*this, [&](const TaskSectionReader& section) {
        // ParseLong gives 0 for text without digits, which leaves authentication off.
        m_useSmtpAuth = ParseLong(section.Read(kKeyUseSmtpAuth));
        m_account = section.ReadCredential(kKeyAccount);
        m_password = section.ReadCredential(kKeyPassword);
    });
}

bool CSmtpTaskRecord::Save() {
    return SaveServerTask(*this, kSmtpCategoryId, [&](platform::ProfileDocument& document) {
        // A task without authentication keeps no UseSmtpAuth entry at all, rather than a "0".
        if (m_useSmtpAuth != 0) {
            document.Set(m_taskName, kKeyUseSmtpAuth, FormatLong(m_useSmtpAuth));
        } else {
            document.DeleteKey(m_taskName, kKeyUseSmtpAuth);
        }
        SetCredential(document, m_taskName, kKeyAccount, m_account);
        SetCredential(document, m_taskName, kKeyPassword, m_password);
    });
}

bool CSmtpTaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
