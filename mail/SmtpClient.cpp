#include "mail/SmtpClient.h"

// Implementation notes
// - A reply ends with the first line whose fourth byte is a blank, or which holds nothing but
//   CR LF after its code. Lines shorter than a code ("\r\n", "2\r\n") are read over, never
//   indexed past their end; the conversation limit bounds a server that never ends its reply.
// - A mail counts as sent at the 250 after its data: a server that then drops the connection
//   or answers QUIT otherwise already has the mail, and a failure here would send it again
//   through the next servers and passes.
// - RCPT answered 251 (not local, will forward) is accepted like 250.

#include "common/base64.h"
#include "common/credential.h"
#include "mail/hmac_md5.h"
#include "mail/mail_encoding.h"
#include "mail/reply_text.h"
#include "platform/cp932.h"
#include "platform/tcp.h"

namespace {

constexpr char kUnsupportedAuth[] =
    "このプログラムが対応しているSMTP認証にホストは対応していません。"
    "このプログラムのサポートしている認証アルゴリズムは PLAIN LOGIN CRAM-MD5 です。";

bool EndsReply(const std::string& line) {
    return (line.size() >= 4 && line[3] == ' ') || (line.size() == 5 && line.substr(3) == "\r\n");
}

bool CodeIs(const std::string& line, const std::string& code) {
    return line.size() >= 3 && line.compare(0, 3, code) == 0;
}

}  // namespace

std::string GetLocalHostName() {
    const std::string name = platform::LocalHostName();
    return name.empty() ? "UnKnown" : name;
}

CSmtpClient::~CSmtpClient() = default;

bool CSmtpClient::Fail(const std::string& text) {
    m_errorText = platform::PeerTextForDisplay(text);
    return false;
}

bool CSmtpClient::ReadReply(bool isEhlo, std::string* lastLine) {
    std::string line;
    for (;;) {
        if (!m_socket.ReadLine(line)) {
            return Fail(kNoReplyText);
        }
        if (isEhlo && line.find("AUTH") != std::string::npos) {
            if (line.find(" PLAIN") != std::string::npos) {
                m_authMask |= kAuthPlain;
            }
            if (line.find(" LOGIN") != std::string::npos) {
                m_authMask |= kAuthLogin;
            }
            if (line.find(" CRAM-MD5") != std::string::npos) {
                m_authMask |= kAuthCramMd5;
            }
            if (line.find(" DIGEST-MD5") != std::string::npos) {
                m_authMask |= kAuthDigestMd5;
            }
        }
        if (EndsReply(line)) {
            *lastLine = line;
            return true;
        }
    }
}

bool CSmtpClient::Connect(const std::string& host, int port, const std::string& expectedCode) {
    m_errorText.clear();
    m_socket.StartConversation();
    if (!m_socket.Connect(host, port)) {
        return Fail(kNoConnectionText);
    }
    std::string last;
    if (!ReadReply(false, &last)) {
        return false;
    }
    if (!CodeIs(last, expectedCode)) {
        return Fail(WithoutLineEnds(last));
    }
    return true;
}

bool CSmtpClient::Command(const std::string& text, const std::string& expectedCode) {
    std::string last;
    if (!Exchange(text, &last)) {
        return false;
    }
    if (!CodeIs(last, expectedCode)) {
        return Fail(WithoutLineEnds(last));
    }
    if (text == "AUTH CRAM-MD5\r\n") {
        m_cramChallenge =
            Base64DecodeString(WithoutLineEnds(last.size() > 4 ? last.substr(4) : ""));
    }
    return true;
}

bool CSmtpClient::Exchange(const std::string& text, std::string* lastLine) {
    if (!m_socket.SendAll(text)) {
        return Fail(kSendFailedText);
    }
    return ReadReply(text.compare(0, 4, "EHLO") == 0, lastLine);
}

bool CSmtpClient::Hello() {
    return Command("EHLO " + GetLocalHostName() + "\r\n", "250") ||
           (MayFallBack() && Command("HELO " + GetLocalHostName() + "\r\n", "250"));
}

bool CSmtpClient::Authenticate(const std::string& account, const std::string& password) {
    if (!IsSendableCredential(account) || !IsSendableCredential(password)) {
        return Fail(kSendFailedText);
    }
    if ((m_authMask & kAuthCramMd5) != 0) {
        if (Command("AUTH CRAM-MD5\r\n", "334") &&
            Command(
                Base64EncodeString(account + " " + HmacMd5Hex(m_cramChallenge, password)) + "\r\n",
                "235")) {
            return true;
        }
        if (!MayFallBack()) {
            return false;
        }
    }
    if ((m_authMask & kAuthLogin) != 0) {
        if (Command("AUTH LOGIN\r\n", "334") &&
            Command(Base64EncodeString(account) + "\r\n", "334") &&
            Command(Base64EncodeString(password) + "\r\n", "235")) {
            return true;
        }
        if (!MayFallBack()) {
            return false;
        }
    }
    if ((m_authMask & kAuthPlain) != 0) {
        return Command("AUTH PLAIN " + EncodeBase64Nul(account + "\n" + account + "\n" + password) +
                           "\r\n",
                       "235") ||
               (MayFallBack() &&
                Command("AUTH PLAIN " + EncodeBase64Nul("\n" + account + "\n" + password) + "\r\n",
                        "235"));
    }
    // A refused login keeps the server's own text (a wrong password must not read as a missing
    // mechanism); only a server offering none of ours gets the unsupported text.
    if ((m_authMask & (kAuthCramMd5 | kAuthLogin)) != 0) {
        return false;
    }
    return Fail(kUnsupportedAuth);
}

bool CSmtpClient::SendMail(const std::string& host, int port, const std::string& senderCommand,
                           const std::vector<std::string>& recipientCommands,
                           const std::string& mailData, const std::optional<std::string>& account,
                           const std::optional<std::string>& password) {
    if (!Connect(host, port, "220") || !Hello()) {
        return false;
    }
    if (account && password && !Authenticate(*account, *password)) {
        return false;
    }
    if (!Command("RSET\r\n", "250") || !Command(senderCommand + "\r\n", "250")) {
        return false;
    }
    for (const std::string& recipient : recipientCommands) {
        std::string last;
        if (!Exchange(recipient + "\r\n", &last)) {
            return false;
        }
        if (!CodeIs(last, "250") && !CodeIs(last, "251")) {
            return Fail(WithoutLineEnds(last));
        }
    }
    if (!Command("DATA\r\n", "354") || !Command(mailData + "\r\n.\r\n", "250")) {
        return false;
    }
    // The server has the mail; its answer to QUIT decides nothing.
    Command("QUIT\r\n", "221");
    m_errorText.clear();
    return true;
}

bool CSmtpClient::TestConnection(const std::string& host, int port,
                                 const std::optional<std::string>& account,
                                 const std::optional<std::string>& password) {
    if (!Connect(host, port, "220") || !Hello()) {
        return false;
    }
    if (account && password && !Authenticate(*account, *password)) {
        return false;
    }
    return Command("RSET\r\n", "250") && Command("QUIT\r\n", "221");
}
