#pragma once

// The client side of SMTP over one CLineSocket: delivering one prepared mail, or proving that a
// server greets, accepts our hello and, with credentials, our login. Every command waits for one
// reply whose code must be the one the step expects; any other reply ends the conversation with
// that reply line as the error text. Authentication is tried in the order CRAM-MD5, LOGIN,
// PLAIN among the mechanisms the server announced.

#include "mail/LineSocket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The argument of EHLO and HELO: this machine's host name, or "UnKnown" when it has none.
std::string GetLocalHostName();

class CSmtpClient {
public:
    // Bits of the authentication mask.
    static constexpr int kAuthPlain = 1;
    static constexpr int kAuthLogin = 2;
    static constexpr int kAuthCramMd5 = 4;
    static constexpr int kAuthDigestMd5 = 8;  // recorded, never used

    CSmtpClient() = default;
    virtual ~CSmtpClient();
    CSmtpClient(const CSmtpClient&) = delete;
    CSmtpClient& operator=(const CSmtpClient&) = delete;

    // The limit of one conversation after its connect (default kDefaultConversationMs).
    void SetTimeout(std::uint32_t milliseconds) { m_socket.SetConversationTimeout(milliseconds); }

    // Connects and reads the greeting, whose code must be expectedCode. False with the error text.
    bool Connect(const std::string& host, int port, const std::string& expectedCode);
    // Sends text (with its CR LF) and reads the reply, whose code must be expectedCode.
    bool Command(const std::string& text, const std::string& expectedCode);

    // Delivers one mail: greeting, hello, login when both credentials are given, RSET, MAIL,
    // RCPT for each recipient (250 or 251), DATA, the data and its end. True once the server has
    // taken the data with 250; the QUIT that follows no longer decides anything.
    bool SendMail(const std::string& host, int port, const std::string& senderCommand,
                  const std::vector<std::string>& recipientCommands, const std::string& mailData,
                  const std::optional<std::string>& account,
                  const std::optional<std::string>& password);
    // Greeting, hello, login when both credentials are given, RSET and QUIT; true when QUIT is
    // answered 221. In both, a credential that is not IsSendableCredential fails the login before
    // AUTH is sent.
    bool TestConnection(const std::string& host, int port,
                        const std::optional<std::string>& account,
                        const std::optional<std::string>& password);

    // The reason for the last failure, as text fit for one line of a result or message.
    const std::string& errorText() const { return m_errorText; }
    int authMask() const { return m_authMask; }
    const std::string& cramChallenge() const { return m_cramChallenge; }

private:
    // Sends text and reads the whole reply; false with the error text when either fails.
    bool Exchange(const std::string& text, std::string* lastLine);
    bool ReadReply(bool isEhlo, std::string* lastLine);
    bool Hello();
    bool Authenticate(const std::string& account, const std::string& password);
    // Whether a failed step may be followed by its fallback: not once the conversation's time is
    // spent, so a silent server keeps its no-reply text.
    bool MayFallBack() const { return m_socket.HasTimeLeft(); }
    bool Fail(const std::string& text);

    int m_authMask = 0;
    std::string m_cramChallenge;
    CLineSocket m_socket;
    std::string m_errorText;
};
