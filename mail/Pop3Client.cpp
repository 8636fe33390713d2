/*
 * A POP3 check client. Login screens the credentials, starts one timed conversation and reads the
 * greeting. It signs in with APOP when the greeting holds a <...> stamp, otherwise with USER and
 * PASS, then lists the messages, retrieves the first if there is one, and quits. Command sends one
 * line, checks the status reply and drains a multi-line reply up to the lone "." line. Each
 * failure goes through Fail, which keeps a displayable reason in m_errorText.
 */
#include "mail/Pop3Client.h"

#include "common/credential.h"
#include "common/md5.h"
#include "mail/reply_text.h"
#include "platform/cp932.h"

#include <climits>

namespace {

bool IsPositive(const std::string& line, const std::string& prefix) {
    // Only the first character is compared, so "+OK" passes with prefix "+" and "-ERR" fails; an
    // empty prefix never passes.
    return !prefix.empty() && !line.empty() && line[0] == prefix[0];
}

}  // namespace

CPop3Client::~CPop3Client() = default;

bool CPop3Client::Fail(const std::string& text) {
    m_errorText = platform::PeerTextForDisplay(text);
    // An empty reply line says nothing: the failure still needs a reason.
    if (m_errorText.empty()) {
        m_errorText = kNoReplyText;
    }
    return false;
}

bool CPop3Client::Connect(const std::string& host, int port, const std::string& password,
                          const std::string& prefix) {
    m_errorText.clear();
    m_messageCount = 0;
    if (!m_socket.Connect(host, port)) {
        return Fail(kNoConnectionText);
    }
    std::string greeting;
    if (!m_socket.ReadLine(greeting)) {
        return Fail(kNoReplyText);
    }
    if (!IsPositive(greeting, prefix)) {
        return Fail(WithoutLineEnds(greeting));
    }
    // The stamp includes both brackets: for "+OK <1.2@h>", the digest is Md5Hex("<1.2@h>" +
    // password).
    const std::size_t open = greeting.find('<');
    const std::size_t close = greeting.find('>');
    if (open != std::string::npos && close != std::string::npos && open < close) {
        m_apop = true;
        m_apopDigest = Md5Hex(greeting.substr(open, close - open + 1) + password);
    }
    return true;
}

bool CPop3Client::Command(const std::string& text, const std::string& prefix, bool multiLine) {
    if (!m_socket.SendAll(text)) {
        return Fail(kSendFailedText);
    }
    // Only this exact text counts as LIST, and its count is zeroed first so a failed LIST leaves
    // 0.
    const bool isList = text == "LIST\r\n";
    if (isList) {
        m_messageCount = 0;
    }
    std::string status;
    if (!m_socket.ReadLine(status)) {
        return Fail(kNoReplyText);
    }
    if (!IsPositive(status, prefix)) {
        return Fail(WithoutLineEnds(status));
    }
    if (multiLine) {
        int lines = 0;
        std::string line;
        for (;;) {
            if (!m_socket.ReadLine(line)) {
                return Fail(kNoReplyText);
            }
            // Dot-stuffed lines start with ".." and therefore do not match; the terminator itself
            // is not counted.
            if (line == ".\r\n") {
                break;
            }
            // The count stops at INT_MAX instead of overflowing.
            if (lines < INT_MAX) {
                ++lines;
            }
        }
        if (isList) {
            m_messageCount = lines;
        }
    }
    return true;
}

bool CPop3Client::Login(const std::string& host, int port, const std::string& account,
                        const std::string& password) {
    if (!IsSendableCredential(account) || !IsSendableCredential(password)) {
        // The count is zeroed here too, so a refused login never leaves an earlier count behind.
        m_messageCount = 0;
        return Fail(kSendFailedText);
    }
    // One conversation limit covers everything below, including the reconnect of the APOP
    // fallback.
    m_socket.StartConversation();
    if (!Connect(host, port, password, "+")) {
        return false;
    }
    if (m_apop) {
        if (!Command("APOP " + account + " " + m_apopDigest + "\r\n", "+", false)) {
            // After APOP is refused, the QUIT result is ignored, and the client reconnects to try
            // USER and PASS on a fresh greeting.
            Command("QUIT\r\n", "+", false);
            if (!Connect(host, port, password, "+") ||
                !Command("USER " + account + "\r\n", "+", false) ||
                !Command("PASS " + password + "\r\n", "+", false)) {
                return false;
            }
        }
    } else if (!Command("USER " + account + "\r\n", "+", false) ||
               !Command("PASS " + password + "\r\n", "+", false)) {
        return false;
    }
    if (!Command("LIST\r\n", "+", true)) {
        return false;
    }
    // RETR runs only when LIST reported at least one message.
    if (m_messageCount != 0 && !Command("RETR 1\r\n", "+", true)) {
        return false;
    }
    return Command("QUIT\r\n", "+", false);
}
