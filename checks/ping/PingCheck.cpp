/*
 * Implements the ping check: each run sends RetryCount + 1 ICMP echoes to the task's server and
 * writes one result line with counts, loss and round-trip times. EchoOnce resolves the host, opens
 * an echo socket of the kind chosen at construction, and maps the reply to a non-negative time or
 * a negated IP status code. RunCheck adds up those outcomes, pausing only after replies and
 * unresolved names, and picks the result code from the loss. IpStatusText gives the text that
 * leads a line with no replies.
 */
#include "PingCheck.h"

#include "checks/ping/PingTaskRecord.h"
#include "common/task_keys.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string_view>

namespace {

// 31 characters and a zero byte: 32 bytes of data, as the result line says.
constexpr std::string_view kPayload{"PING-ABCDEFGHIJKLMNOPQUSTUVWXYZ\0", 32};
constexpr const char* kNoIcmpText =
    "システムに問題が有るようです。実行に必要なicmp.dllがロード出来ません";

struct StatusText {
    unsigned int status;
    const char* text;
};

// IpStatusText scans this table in order. A code with no entry reads "General failure."
constexpr StatusText kStatusTexts[] = {
    {0, "Success."},
    {11001, "Buffer too small."},
    {11002, "Destination net unreachable."},
    {11003, "Destination host unreachable."},
    {11004, "Destination prot unreachable."},
    {11005, "Destination port unreachable."},
    {11006, "No resources."},
    {11007, "Bad option."},
    {11008, "Hardware error."},
    {11009, "Packet too big."},
    {11010, "Request timed out."},
    {11011, "Bad request."},
    {11012, "Bad route."},
    {11013, "TTL expired in transit."},
    {11014, "TTL expired in reassem."},
    {11015, "Param problem."},
    {11016, "Source quench."},
    {11017, "Option too big."},
    {11018, "Bad destination."},
    {11019, "Address deleted."},
    {11020, "Spec MTU change."},
    {11021, "MTU change."},
    {11022, "Unload."},
    {11023, "Address added."},
    {11024, "Media connect."},
    {11025, "Media disconnect."},
    {11026, "Bind adapter."},
    {11027, "Unbind adapter."},
    {11028, "Device does not exist."},
    {11029, "Duplicate address."},
    {11030, "Interface metric change."},
    {11031, "Reconfig secfltr."},
    {11032, "Negotiating ipsec."},
    {11033, "Interface wol capability change."},
    {11034, "Duplicate IP Address."},
    {11040, "Destination unreachable."},
    {11041, "Time exceeded."},
    {11042, "Bad header."},
    {11043, "Unrecognized next header."},
    {11044, "ICMP error."},
    {11045, "Destination scope mismatch."},
    {11255, "Pending."},
};

// The IP status code of an echo's outcome, as stored results have always shown them.
int IpStatus(platform::IcmpEchoStatus status) {
    using platform::IcmpEchoStatus;
    switch (status) {
        case IcmpEchoStatus::Success:
            return 0;
        case IcmpEchoStatus::TimedOut:
            return 11010;
        case IcmpEchoStatus::NetUnreachable:
            return 11002;
        case IcmpEchoStatus::HostUnreachable:
            return 11003;
        case IcmpEchoStatus::ProtocolUnreachable:
            return 11004;
        case IcmpEchoStatus::PortUnreachable:
            return 11005;
        case IcmpEchoStatus::TtlExpiredInTransit:
            return 11013;
        case IcmpEchoStatus::TtlExpiredInReassembly:
            return 11014;
        case IcmpEchoStatus::GeneralFailure:
            break;
    }
    // GeneralFailure, and any value outside the listed enumerators, ends up as
    // kGeneralFailureStatus.
    return CPingCheck::kGeneralFailureStatus;
}

}  // namespace

// Probe chooses the socket kind once, and every echo of this object reuses it.
CPingCheck::CPingCheck() : m_kind(platform::IcmpEcho::Probe()) {}

CPingCheck::CPingCheck(platform::IcmpSocketKind kind) : m_kind(kind) {}

int CPingCheck::EchoOnce(std::string& host, std::int64_t timeoutMs, int* ttl) {
    const std::uint32_t address = ResolveHostAddress(host);
    if (address == 0) {
        return kUnresolved;
    }
    platform::IcmpEcho echo;
    platform::IcmpEchoReply reply;  // a socket that cannot be opened is a general failure
    if (echo.Open(m_kind)) {
        // The clamp keeps the wait within the uint32 range, so a negative time-out waits 0 ms.
        const auto waitMs = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(timeoutMs, 0, std::numeric_limits<std::uint32_t>::max()));
        // The pre-increment gives each echo of this object its own sequence number.
        reply = echo.Send(address, kPayload, ++m_sequence, waitMs);
    }
    if (reply.status == platform::IcmpEchoStatus::Success) {
        if (ttl != nullptr) {
            *ttl = reply.ttl;
        }
        // Capped at INT_MAX, so a huge round trip stays non-negative and is never taken for a
        // failure.
        return static_cast<int>(std::min<std::uint32_t>(reply.roundTripMs, INT_MAX));
    }
    const int status = IpStatus(reply.status);
    // Failures are negated so they stay below zero. A status of 0 or 1 becomes the general-failure
    // code instead, so it cannot come back as 0 or -1.
    return status <= 1 ? -kGeneralFailureStatus : -status;
}

std::string CPingCheck::IpStatusText(unsigned int status) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.status == status) {
            return entry.text;
        }
    }
    return "General failure.";
}

void CPingCheck::RunCheck(CPingTaskRecord& record) {
    if (!IsIcmpAvailable()) {
        record.m_resultText = kNoIcmpText;
        record.m_checkResult = kResultFailure;
        return;
    }
    // 64-bit, so a damaged RetryCount cannot overflow; at least one echo, so a count below 0
    // cannot pass for a run with nothing lost.
    const std::int64_t echoes =
        std::max<std::int64_t>(static_cast<std::int64_t>(record.m_retryCount) + 1, 1);
    // Converts seconds to milliseconds, with a negative time-out becoming 0; the 64-bit type keeps
    // a large stored value from overflowing.
    const std::int64_t timeoutMs = std::max<std::int64_t>(record.m_timeOut, 0) * 1000;
    std::int64_t replies = 0;
    // minimum starts at the time-out and drops to the fastest reply; it is printed only when a
    // reply came.
    std::int64_t minimum = timeoutMs;
    std::int64_t maximum = 0;
    std::int64_t total = 0;
    bool unresolved = false;
    unsigned int lastStatus = 0;
    int ttl = 0;
    std::string host;
    for (std::int64_t i = 0; i < echoes; ++i) {
        if (!IsCheckingAllowed()) {
            record.m_resultText = kCancelledResultText;
            return;
        }
        host = record.m_server;
        const int result = EchoOnce(host, timeoutMs, &ttl);
        if (result >= 0) {
            unresolved = false;
            ++replies;
            minimum = std::min<std::int64_t>(minimum, result);
            maximum = std::max<std::int64_t>(maximum, result);
            total += result;
            Pause(kEchoPauseMs);
        } else if (result == kUnresolved) {
            unresolved = true;
            Pause(kEchoPauseMs);
        } else {
            // The echo itself waited; no pause after a failure.
            lastStatus = static_cast<unsigned int>(-result);
        }
    }

    // host holds whatever the last EchoOnce left in it.
    const std::string label = ServerText(record.m_server, host);
    const std::string sent = std::to_string(echoes);
    if (replies > 0) {
        const std::int64_t lost = echoes - replies;
        // Multiplied first, so 29 lost of 100 reads 29 %, not 28.
        const double loss = static_cast<double>(lost) * 100.0 / static_cast<double>(echoes);
        record.m_resultText =
            "Pinging " + label + " with 32 bytes of data: Sent=" + sent +
            " Received=" + std::to_string(replies) + " Lost=" + std::to_string(lost) + " (" +
            std::to_string(static_cast<std::int64_t>(loss)) +
            "% loss) Minimum=" + std::to_string(minimum) + "ms Maximum=" + std::to_string(maximum) +
            "ms Average=" + std::to_string(total / replies) + "ms";
        if (lost == 0) {
            // The TTL is that of the last reply, shown only when nothing was lost.
            record.m_resultText += " TTL=" + std::to_string(ttl);
            record.m_checkResult = kResultSuccess;
        } else {
            // Up to half lost still counts as success: 5 lost of 10 (50.0) gives kResultSuccess,
            // and 6 lost gives kResultWarning.
            record.m_checkResult = loss <= 50.0 ? kResultSuccess : kResultWarning;
        }
    } else if (unresolved) {
        // With no replies, any unresolved lookup makes the whole run an unknown host, ahead of the
        // status failures.
        record.m_resultText = "Unknown host " + record.m_server + ".";
        record.m_checkResult = kResultFailure;
    } else {
        // Every echo failed with a status here, and the line starts with the text of the last one.
        record.m_resultText = IpStatusText(lastStatus) + " Pinging " + label +
                              " with 32 bytes of data: Sent=" + sent + " Received=0 Lost=" + sent +
                              " (100% loss)";
        record.m_checkResult = kResultFailure;
    }
}
