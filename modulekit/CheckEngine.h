#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The result text of a run stopped by the console before it checked.
inline constexpr const char* kCancelledResultText =
    "ユーザーキャンセルで終了しました。結果はありません。";

// Base of every check engine: the stop test, the serialised name lookup and the pause between
// attempts. One engine lives for one run.
class CCheckEngine {
public:
    using Sleeper = std::function<void(std::uint32_t milliseconds)>;

    CCheckEngine();
    virtual ~CCheckEngine();

    // 1 while checking may go on, 0 while the console is stopping the checks.
    static int IsCheckingAllowed();
    // 1 with host rewritten to its dotted address; 0 with host unchanged when the name cannot be
    // resolved (see LookUpHostIPv4 for the lock and the bounds).
    static int ResolveHostToDottedQuad(std::string& host);
    // The same lookup giving the IPv4 address itself (network byte order), or 0 when the name
    // cannot be resolved (0.0.0.0 reads as unresolved).
    static std::uint32_t ResolveHostAddress(std::string& host);

    // The server as the result line shows it: "server", or "server [host]" when the lookup left
    // another host (its address, or the URL's host).
    static std::string ServerText(const std::string& server, const std::string& host);
    // "" when the port used is the task's, else " [used]".
    static std::string PortSuffix(int taskPort, int usedPort);

    // Waits between attempts; tests replace the sleeper so retries pass in no time.
    void Pause(std::uint32_t milliseconds);
    void SetSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

private:
    Sleeper m_sleeper;
};
