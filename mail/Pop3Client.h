#pragma once

// The client side of POP3 over one CLineSocket, for one purpose: a whole login conversation that
// proves a mailbox can be opened. APOP when the greeting carries a time stamp, falling back to
// USER and PASS on a new connection when APOP is refused; then LIST, RETR 1 when there is a
// message (read and dropped) and QUIT.

#include "mail/LineSocket.h"

#include <cstdint>
#include <string>

class CPop3Client {
public:
    CPop3Client() = default;
    virtual ~CPop3Client();
    CPop3Client(const CPop3Client&) = delete;
    CPop3Client& operator=(const CPop3Client&) = delete;

    // The limit of one login conversation after its first connect, reconnect included (default
    // kDefaultConversationMs).
    void SetTimeout(std::uint32_t milliseconds) { m_socket.SetConversationTimeout(milliseconds); }

    // Connects and reads the greeting, which must begin with prefix. A greeting with a time stamp
    // "<...>" sets the APOP flag and digest. False with the error text.
    bool Connect(const std::string& host, int port, const std::string& password,
                 const std::string& prefix);
    // Sends text (with its CR LF) and reads the status line, and for a positive multi-line reply
    // every line up to ".\r\n". False with the error text.
    bool Command(const std::string& text, const std::string& prefix, bool multiLine);
    // The whole conversation; true when it succeeded up to QUIT. A credential that is not
    // IsSendableCredential fails before any connection.
    bool Login(const std::string& host, int port, const std::string& account,
               const std::string& password);

    // The reason for the last failure, as text fit for one line of a result or message.
    const std::string& errorText() const { return m_errorText; }
    bool apop() const { return m_apop; }
    const std::string& apopDigest() const { return m_apopDigest; }
    int messageCount() const { return m_messageCount; }

private:
    bool Fail(const std::string& text);

    bool m_apop = false;
    std::string m_apopDigest;
    CLineSocket m_socket;
    int m_messageCount = 0;
    std::string m_errorText;
};
