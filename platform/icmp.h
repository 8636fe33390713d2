#pragma once

// One ICMP echo at a time over IPv4, with its own socket: a datagram ICMP socket where
// net.ipv4.ping_group_range lets the user open one, a raw socket otherwise. A raw socket sees
// every ICMP packet of the machine, so a reply counts only when its type, identifier, sequence
// and source are those of our request, and an error message only when the header it quotes is
// our request's; several processes pinging at once never take each other's answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class IcmpSocketKind { None, Datagram, Raw };

enum class IcmpEchoStatus {
    Success,
    TimedOut,
    NetUnreachable,
    HostUnreachable,
    ProtocolUnreachable,
    PortUnreachable,
    TtlExpiredInTransit,
    TtlExpiredInReassembly,
    GeneralFailure,  // any other error, or no socket
};

struct IcmpEchoReply {
    IcmpEchoStatus status = IcmpEchoStatus::GeneralFailure;
    std::uint32_t roundTripMs = 0;  // whole milliseconds, truncated; with Success only
    int ttl = 0;                    // of the reply's IP header; with Success only
};

class IcmpEcho {
public:
    IcmpEcho() = default;
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    // The kind of socket this process can open (datagram first); None when neither opens.
    static IcmpSocketKind Probe();

    // Opens a socket of the kind; false when it cannot be opened.
    bool Open(IcmpSocketKind kind);
    // Sends one echo request carrying payload to address (network byte order) and waits at most
    // timeoutMs for its reply or an error about it. A local send error ends the wait at once
    // (no route: net or host unreachable; anything else: GeneralFailure). Without an open
    // socket: GeneralFailure.
    IcmpEchoReply Send(std::uint32_t address, std::string_view payload, std::uint16_t sequence,
                       std::uint32_t timeoutMs);
    void Close();

private:
    int m_fd = -1;
    IcmpSocketKind m_kind = IcmpSocketKind::None;
};

// What a packet read from a raw ICMP socket (IP header first) says about our echo request to
// address with identifier id and sequence (all as on the wire): Success for its reply from
// address, with *ttl set from the reply's IP header; an error status for an error message that
// quotes the request; nothing for any other packet.
std::optional<IcmpEchoStatus> ReadRawIcmpPacket(const unsigned char* packet, std::size_t size,
                                                std::uint32_t address, std::uint16_t id,
                                                std::uint16_t sequence, int* ttl);

}  // namespace platform
