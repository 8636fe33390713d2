#pragma once

// The check engine the SMTP and POP3 modules share: one conversation per attempt, timed from the
// connect to the reply to QUIT, retried after a pause, and summed up in one result line.

#include "mail/LineSocket.h"
#include "modulekit/CheckEngine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CMailCheck : public CCheckEngine {
public:
    // Outcomes of a timed session other than its time.
    static constexpr int kUnknownHost = -2;
    static constexpr int kConversationFailed = -3;

    // 5 s between attempts, also after the last failed one.
    static constexpr std::uint32_t kRetryPauseMs = 5000;
    // One conversation, from its connect to the reply to QUIT (a reconnect included): what the
    // mail sender gives a server, and what the console's run bound allows for.
    static constexpr std::uint32_t kConversationMs = kDefaultConversationMs;

    // Tests shorten the conversation limit to watch a silent server in less time.
    void SetConversationMs(std::uint32_t milliseconds) { m_conversationMs = milliseconds; }
    std::uint32_t conversationMs() const { return m_conversationMs; }

protected:
    // One whole conversation with the dotted address; false with the client's error text.
    using Conversation = std::function<bool(const std::string& dottedHost, std::string& error)>;
    // What a result line says about the run: its protocol word ("Smtp", "Pop3") and the task;
    // and what the login would send (nothing when there is none).
    struct Target {
        const char* protocol;
        const std::string& server;
        int port;
        int retryCount;
        std::vector<std::string_view> login;
    };

    // host is rewritten to its dotted address. The elapsed ms of a conversation that succeeded,
    // kUnknownHost when the name cannot be resolved, kConversationFailed with error set.
    int TimedSession(std::string& host, std::string& error, const Conversation& converse);
    // RetryCount + 1 attempts of session; sets the result text and, unless cancelled, the code.
    // A login that is not IsSendableCredential fails the check before any lookup or connection,
    // with no retry.
    void RunAttempts(const Target& target,
                     const std::function<int(std::string& host, std::string& error)>& session,
                     std::string& resultText, int& checkResult);

private:
    std::uint32_t m_conversationMs = kConversationMs;
};
