/*
 * Reads and rewrites the sender and recipients in the mail account profile file through the
 * platform profile helpers. Loading takes each key only when it is present, and saving rebuilds
 * the whole section inside one EditProfile call.
 */
#include "console/core/mail_account.h"

#include "console/core/alert_mail.h"
#include "platform/profile.h"

namespace {

constexpr std::string_view kMailFromKey = "MailFrom";
constexpr std::string_view kRcptToKey = "RcptTo";

}  // namespace

MailAccount LoadMailAccount(const std::string& path) {
    MailAccount account;
    const auto document = platform::LoadProfile(path);
    if (const std::string* value = document->Find(kMailAccountSection, kMailFromKey)) {
        account.sender = *value;
    }
    if (const std::string* value = document->Find(kMailAccountSection, kRcptToKey)) {
        account.recipients = *value;
    }
    return account;
}

bool SaveMailAccount(const std::string& path, const MailAccount& account, std::string* error) {
    return platform::EditProfile(
        path,
        [&account](platform::ProfileDocument& document) {
            // Deleting the section first drops any other keys it held, so the section ends up with
            // exactly these two.
            document.DeleteSection(kMailAccountSection);
            document.Set(kMailAccountSection, kMailFromKey, account.sender);
            document.Set(kMailAccountSection, kRcptToKey, account.recipients);
            return true;
        },
        error);
}
