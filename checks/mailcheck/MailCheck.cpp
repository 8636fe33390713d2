/*
 * Runs the retry loop that the SMTP and POP3 checks share and turns its outcome into one result
 * line and code. TimedSession resolves the host, runs one conversation, and returns the elapsed
 * milliseconds or a negative outcome. RunAttempts runs one session per attempt and stops at the
 * first success, an unknown host or a login that cannot be sent. Other failures are retried after
 * a pause, and the code depends on how many attempts success took.
 */
#include "checks/mailcheck/MailCheck.h"

#include "common/credential.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

// In place of an attempt count: the login cannot be sent, so nothing was tried.
constexpr std::int64_t kUnsendableLogin = -4;

}  // namespace

int CMailCheck::TimedSession(std::string& host, std::string& error, const Conversation& converse) {
    // The lookup rewrites host to its dotted address; 0 means the name has none.
    if (ResolveHostToDottedQuad(host) == 0) {
        return kUnknownHost;
    }
    const std::uint32_t start = platform::TickCount();
    if (!converse(host, error)) {
        return kConversationFailed;
    }
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps between
    // the two readings.
    return static_cast<int>(platform::TickCount() - start);
}

void CMailCheck::RunAttempts(
    const Target& target, const std::function<int(std::string& host, std::string& error)>& session,
    std::string& resultText, int& checkResult) {
    // 64-bit, so a damaged RetryCount cannot overflow.
    const std::int64_t attempts = static_cast<std::int64_t>(target.retryCount) + 1;
    std::int64_t attempt = 0;
    bool success = false;
    int connectTime = -1;
    std::string host;
    std::string error;
    // Checked once before the loop. An empty login passes all_of, so a task without credentials
    // counts as sendable.
    const bool sendable =
        std::all_of(target.login.begin(), target.login.end(), IsSendableCredential);
    for (std::int64_t i = 0; i < attempts; ++i) {
        // A cancelled run sets only the text and leaves checkResult as the caller had it.
        if (!IsCheckingAllowed()) {
            resultText = "ユーザーキャンセルで終了しました。結果はありません。";
            return;
        }
        // Another attempt would fare no better.
        if (!sendable) {
            attempt = kUnsendableLogin;
            break;
        }
        host = target.server;
        const int result = session(host, error);
        // attempt counts the sessions run. It is replaced by a negative marker when the loop stops
        // for an unknown host or an unsendable login.
        ++attempt;
        if (result >= 0) {
            success = true;
            connectTime = result;
            break;
        }
        if (result == kUnknownHost) {
            attempt = kUnknownHost;
            break;
        }
        Pause(kRetryPauseMs);
    }

    // With no attempt at all there is no address to show.
    const std::string label =
        host != target.server && !host.empty() ? target.server + " [" + host + "]" : target.server;
    const std::string protocol = target.protocol;
    const std::string port = FormatLong(target.port);
    const std::string times = std::to_string(attempt);
    if (success) {
        const std::string time = FormatLong(connectTime);
        if (attempt == 1) {
            resultText = protocol + " Checking Successful : Server " + label + " : Port No " +
                         port + " : Connect Time " + time + "ms";
            checkResult = kResultSuccess;
        } else {
            resultText = protocol + " Checking Succeeded with " + times + " times : Server " +
                         label + " : Port No " + port + " : Connect Time " + time + "ms";
            // Success on the second attempt still counts as success, and the third or later is a
            // warning. For example, RetryCount 3 succeeding on attempt 3 gives kResultWarning.
            checkResult = attempt == 2 ? kResultSuccess : kResultWarning;
        }
    } else if (attempt == kUnknownHost) {
        resultText = "Unknown host " + target.server + ".";
        checkResult = kResultFailure;
    } else if (attempt == kUnsendableLogin) {
        resultText = protocol + " Checking Faild : " + kUnsendableCredentialText;
        checkResult = kResultFailure;
    } else {
        // "Faild" is spelled so in every failure line; the client's text follows directly.
        resultText = protocol + " Checking Faild with " + times + " times : Server " + label +
                     " : Port No " + port + " : " + error;
        checkResult = kResultFailure;
    }
}
