/*
 * RunCheck decides which credentials apply and hands the server, port, retry count and login to
 * RunAttempts, which calls back for each attempt; each attempt is one fresh CSmtpClient
 * conversation timed by TimedSession. The outcome ends up in the record's m_resultText and
 * m_checkResult.
 */
#include "checks/smtp/SmtpCheck.h"

#include "checks/smtp/SmtpTaskRecord.h"
#include "mail/SmtpClient.h"

#include <utility>

int CSmtpCheck::TimedSmtpSession(std::string& host, int port,
                                 const std::optional<std::string>& account,
                                 const std::optional<std::string>& password, std::string& error) {
    // TimedSession supplies the resolved dotted host; the callback reports a failed conversation
    // by returning false with the client's error text in failure.
    return TimedSession(host, error, [&](const std::string& dottedHost, std::string& failure) {
        CSmtpClient client;
        client.SetTimeout(conversationMs());
        if (!client.TestConnection(dottedHost, port, account, password)) {
            failure = client.errorText();
            return false;
        }
        return true;
    });
}

void CSmtpCheck::RunCheck(CSmtpTaskRecord& record) {
    // Credentials count whenever authentication is asked for, even empty ones.
    std::optional<std::string> account;
    std::optional<std::string> password;
    std::vector<std::string_view> login;
    // With authentication off, account and password stay nullopt and login stays empty, so the
    // session does no login.
    if (record.m_useSmtpAuth != 0) {
        account = record.m_account;
        password = record.m_password;
        // login holds views into the record's own strings, which live as long as record.
        login = {record.m_account, record.m_password};
    }
    RunAttempts(
        {"Smtp", record.m_server, record.m_port, record.m_retryCount, std::move(login)},
        [&](std::string& host, std::string& error) {
            // host may be rewritten to the dotted address.
            return TimedSmtpSession(host, record.m_port, account, password, error);
        },
        record.m_resultText, record.m_checkResult);
}
