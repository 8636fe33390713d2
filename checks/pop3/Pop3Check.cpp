/*
 * Checks a POP3 login through the mail check's shared attempt and timing helpers. TimedPop3Session
 * hands TimedSession one login on a fresh client, which uses the shared conversation timeout.
 * RunCheck gives RunAttempts the task's server, port, retry count and credentials, and lets it
 * fill the record's result text and code.
 */
#include "checks/pop3/Pop3Check.h"

#include "checks/pop3/Pop3TaskRecord.h"
#include "mail/Pop3Client.h"

#include <utility>

int CPop3Check::TimedPop3Session(std::string& host, int port, const std::string& account,
                                 const std::string& password, std::string& error) {
    return TimedSession(host, error, [&](const std::string& dottedHost, std::string& failure) {
        CPop3Client client;
        client.SetTimeout(conversationMs());
        if (!client.Login(dottedHost, port, account, password)) {
            // A refused login passes the client's own error text on.
            failure = client.errorText();
            return false;
        }
        return true;
    });
}

void CPop3Check::RunCheck(CPop3TaskRecord& record) {
    std::vector<std::string_view> login = {record.m_account, record.m_password};
    RunAttempts(
        {"Pop3", record.m_server, record.m_port, record.m_retryCount, std::move(login)},
        [&](std::string& host, std::string& error) {
            return TimedPop3Session(host, record.m_port, record.m_account, record.m_password,
                                    error);
        },
        record.m_resultText, record.m_checkResult);
}
