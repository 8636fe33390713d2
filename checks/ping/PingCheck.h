#pragma once

#include "modulekit/CheckEngine.h"
#include "platform/icmp.h"

#include <cstdint>
#include <string>

class CPingTaskRecord;

// Decides whether a host answers ICMP echo requests, and how reliably: the task's number of
// echoes one after another, and the share of them lost.
class CPingCheck : public CCheckEngine {
public:
    // EchoOnce's answer for a name that cannot be resolved.
    static constexpr int kUnresolved = -1;
    // The status of a failed echo that has no status of its own: "General failure.".
    static constexpr int kGeneralFailureStatus = 11050;
    // 500 ms after every answered or unresolved echo.
    static constexpr std::uint32_t kEchoPauseMs = 500;

    // Finds the kind of ICMP socket this process may open; none makes every run fail at once.
    CPingCheck();
    // With a given kind, so tests can take the path of a machine where neither opens.
    explicit CPingCheck(platform::IcmpSocketKind kind);

    bool IsIcmpAvailable() const { return m_kind != platform::IcmpSocketKind::None; }

    // One echo with its own socket: the round-trip time in ms when the reply came (its TTL then
    // goes to *ttl when given), kUnresolved when the name has no address, otherwise minus the
    // IP status of the failed echo. host is rewritten to the dotted address once resolved.
    int EchoOnce(std::string& host, std::int64_t timeoutMs, int* ttl);
    // The English text of an IP status; "General failure." for any status it does not know.
    static std::string IpStatusText(unsigned int status);
    // Sets the record's result text and, unless cancelled, its result code.
    void RunCheck(CPingTaskRecord& record);

private:
    platform::IcmpSocketKind m_kind;
    std::uint16_t m_sequence = 0;
};
