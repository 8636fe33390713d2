#pragma once

#include "checks/mailcheck/MailCheck.h"

#include <optional>
#include <string>

class CSmtpTaskRecord;

// Decides whether an SMTP server answers properly: greeting, EHLO (or HELO), the login when the
// task asks for one, RSET and QUIT. No mail is ever sent.
class CSmtpCheck : public CMailCheck {
public:
    // The elapsed ms of a whole test conversation, kUnknownHost, or kConversationFailed with
    // error set. host is rewritten to the dotted address once resolved. Without credentials
    // there is no login.
    int TimedSmtpSession(std::string& host, int port, const std::optional<std::string>& account,
                         const std::optional<std::string>& password, std::string& error);
    // Sets the record's result text and, unless cancelled, its result code.
    void RunCheck(CSmtpTaskRecord& record);
};
