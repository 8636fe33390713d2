#pragma once

#include "checks/mailcheck/MailCheck.h"

#include <string>

class CPop3TaskRecord;

// Decides whether a POP3 server lets the task's account in: greeting, APOP or USER and PASS,
// LIST, RETR of the first message when there is one, and QUIT.
class CPop3Check : public CMailCheck {
public:
    // The elapsed ms of a whole login conversation (both connections when APOP is refused),
    // kUnknownHost, or kConversationFailed with error set. host is rewritten to the dotted
    // address once resolved.
    int TimedPop3Session(std::string& host, int port, const std::string& account,
                         const std::string& password, std::string& error);
    // Sets the record's result text and, unless cancelled, its result code.
    void RunCheck(CPop3TaskRecord& record);
};
