#include "platform/icmp.h"

// Implementation notes
// - A datagram ICMP socket gets only the replies to its own identifier (the kernel assigns it
//   and rewrites the request's field); errors about its requests arrive on its error queue
//   (IP_RECVERR) with the request they concern, and the reply's TTL as a control message.
// - A raw socket gets every ICMP packet of the machine with its IP header, its own requests on
//   lo included. The kernel filter keeps only replies and the two error types we map; the
//   identifier is random per echo so that processes pinging the same host stay apart, and an
//   error message is ours only when the header it quotes is our request.
// - The wait for a matching answer is one deadline across every packet that did not match.

#include "platform/poll_wait.h"
#include "platform/random.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestinationUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::size_t kIcmpHeader = 8;
// Room for an IP header with options, an ICMP error and the request it quotes.
constexpr std::size_t kReceiveBuffer = 1500;

std::uint16_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// The identifier and sequence of an ICMP echo header, as the bytes stand on the wire.
struct EchoKey {
    std::uint16_t id = 0;
    std::uint16_t sequence = 0;
    bool operator==(const EchoKey&) const = default;
};

EchoKey KeyOf(const unsigned char* icmp) {
    EchoKey key;
    std::memcpy(&key.id, icmp + 4, 2);
    std::memcpy(&key.sequence, icmp + 6, 2);
    return key;
}

IcmpEchoStatus ErrorStatus(int type, int code) {
    if (type == kDestinationUnreachable) {
        switch (code) {
            case 0:
                return IcmpEchoStatus::NetUnreachable;
            case 1:
                return IcmpEchoStatus::HostUnreachable;
            case 2:
                return IcmpEchoStatus::ProtocolUnreachable;
            case 3:
                return IcmpEchoStatus::PortUnreachable;
            default:
                return IcmpEchoStatus::GeneralFailure;
        }
    }
    if (type == kTimeExceeded) {
        return code == 0 ? IcmpEchoStatus::TtlExpiredInTransit
                         : IcmpEchoStatus::TtlExpiredInReassembly;
    }
    return IcmpEchoStatus::GeneralFailure;
}

IcmpEchoStatus SendErrorStatus(int error) {
    switch (error) {
        case ENETUNREACH:
            return IcmpEchoStatus::NetUnreachable;
        case EHOSTUNREACH:
            return IcmpEchoStatus::HostUnreachable;
        default:
            return IcmpEchoStatus::GeneralFailure;
    }
}

std::uint32_t RoundTripMs(std::chrono::steady_clock::time_point start,
                          std::chrono::steady_clock::time_point arrived) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(arrived - start).count());
}

int OpenSocket(IcmpSocketKind kind) {
    if (kind == IcmpSocketKind::None) {
        return -1;
    }
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    if (kind == IcmpSocketKind::Datagram) {
        setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        // Bits set are the types the kernel drops before they reach us.
        icmp_filter filter{};
        filter.data =
            ~((1u << kEchoReply) | (1u << kDestinationUnreachable) | (1u << kTimeExceeded));
        setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    return fd;
}

}  // namespace

IcmpEcho::~IcmpEcho() { Close(); }

IcmpSocketKind IcmpEcho::Probe() {
    for (IcmpSocketKind kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        const int fd = OpenSocket(kind);
        if (fd >= 0) {
            close(fd);
            return kind;
        }
    }
    return IcmpSocketKind::None;
}

bool IcmpEcho::Open(IcmpSocketKind kind) {
    Close();
    m_fd = OpenSocket(kind);
    m_kind = m_fd >= 0 ? kind : IcmpSocketKind::None;
    return m_fd >= 0;
}

void IcmpEcho::Close() {
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = -1;
    m_kind = IcmpSocketKind::None;
}

IcmpEchoReply IcmpEcho::Send(std::uint32_t address, std::string_view payload,
                             std::uint16_t sequence, std::uint32_t timeoutMs) {
    IcmpEchoReply reply;
    if (m_fd < 0) {
        return reply;
    }
    std::vector<unsigned char> request(kIcmpHeader + payload.size());
    request[0] = kEchoRequest;
    std::uint16_t id = static_cast<std::uint16_t>(getpid());
    RandomBytes(&id, sizeof id);
    const std::uint16_t wireSequence = htons(sequence);
    std::memcpy(&request[4], &id, 2);
    std::memcpy(&request[6], &wireSequence, 2);
    std::memcpy(&request[kIcmpHeader], payload.data(), payload.size());
    const std::uint16_t checksum = htons(Checksum(request.data(), request.size()));
    std::memcpy(&request[2], &checksum, 2);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    const auto start = std::chrono::steady_clock::now();
    if (sendto(m_fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof target) < 0) {
        reply.status = SendErrorStatus(errno);
        return reply;
    }
    EchoKey ours{id, wireSequence};
    if (m_kind == IcmpSocketKind::Datagram) {
        // The kernel put the socket's own identifier, its "port", into the request.
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            ours.id = local.sin_port;
        }
    }

    const Deadline deadline(timeoutMs);
    unsigned char buffer[kReceiveBuffer];
    alignas(cmsghdr) unsigned char control[512];
    for (;;) {
        const int ready = WaitFor(m_fd, POLLIN, deadline);
        if (ready <= 0) {
            reply.status = ready == 0 ? IcmpEchoStatus::TimedOut : IcmpEchoStatus::GeneralFailure;
            return reply;
        }
        const auto arrived = std::chrono::steady_clock::now();
        sockaddr_in source{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;

        if (m_kind == IcmpSocketKind::Datagram) {
            const ssize_t quoted = recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
            if (quoted >= 0) {
                // An error about a request of this socket; the request comes with it.
                for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr;
                     entry = CMSG_NXTHDR(&message, entry)) {
                    if (entry->cmsg_level != IPPROTO_IP || entry->cmsg_type != IP_RECVERR) {
                        continue;
                    }
                    sock_extended_err error;
                    std::memcpy(&error, CMSG_DATA(entry), sizeof error);
                    // A redirect or a source quench is advice, not the fate of the echo.
                    if (static_cast<std::size_t>(quoted) < kIcmpHeader ||
                        !(KeyOf(buffer) == ours) ||
                        (error.ee_origin == SO_EE_ORIGIN_ICMP &&
                         error.ee_type != kDestinationUnreachable &&
                         error.ee_type != kTimeExceeded)) {
                        continue;
                    }
                    reply.status = error.ee_origin == SO_EE_ORIGIN_ICMP
                                       ? ErrorStatus(error.ee_type, error.ee_code)
                                       : SendErrorStatus(static_cast<int>(error.ee_errno));
                    return reply;
                }
                continue;
            }
            message.msg_namelen = sizeof source;
            message.msg_controllen = sizeof control;
        }
        const ssize_t size = recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (size < 0) {
            // Nothing there after all, or a pending socket error that reading has now cleared.
            continue;
        }

        if (m_kind == IcmpSocketKind::Raw) {
            int ttl = 0;
            const std::optional<IcmpEchoStatus> status = ReadRawIcmpPacket(
                buffer, static_cast<std::size_t>(size), address, ours.id, ours.sequence, &ttl);
            if (!status) {
                continue;
            }
            reply.status = *status;
            if (*status == IcmpEchoStatus::Success) {
                reply.roundTripMs = RoundTripMs(start, arrived);
                reply.ttl = ttl;
            }
            return reply;
        }
        int ttl = 0;
        for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr;
             entry = CMSG_NXTHDR(&message, entry)) {
            if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_TTL) {
                std::memcpy(&ttl, CMSG_DATA(entry), sizeof ttl);
            }
        }
        if (static_cast<std::size_t>(size) < kIcmpHeader || buffer[0] != kEchoReply ||
            source.sin_addr.s_addr != address || !(KeyOf(buffer) == ours)) {
            continue;
        }
        reply.status = IcmpEchoStatus::Success;
        reply.roundTripMs = RoundTripMs(start, arrived);
        reply.ttl = ttl < 0 ? 0 : ttl;
        return reply;
    }
}

std::optional<IcmpEchoStatus> ReadRawIcmpPacket(const unsigned char* packet, std::size_t size,
                                                std::uint32_t address, std::uint16_t id,
                                                std::uint16_t sequence, int* ttl) {
    const EchoKey ours{id, sequence};
    if (size < sizeof(iphdr)) {
        return std::nullopt;
    }
    const std::size_t headerSize = (packet[0] & 0x0f) * 4u;
    if (headerSize < sizeof(iphdr) || size < headerSize + kIcmpHeader) {
        return std::nullopt;
    }
    std::uint32_t source = 0;
    std::memcpy(&source, packet + 12, 4);
    const unsigned char* icmp = packet + headerSize;
    const std::size_t icmpSize = size - headerSize;
    if (icmp[0] == kEchoReply) {
        if (source != address || !(KeyOf(icmp) == ours)) {
            return std::nullopt;
        }
        *ttl = packet[8];
        return IcmpEchoStatus::Success;
    }
    if (icmp[0] != kDestinationUnreachable && icmp[0] != kTimeExceeded) {
        return std::nullopt;
    }
    // An error names our request by quoting its IP header and the first 8 bytes after it;
    // it comes from whichever router gave up, not from the target.
    const unsigned char* quoted = icmp + kIcmpHeader;
    const std::size_t quotedSize = icmpSize - kIcmpHeader;
    if (quotedSize < sizeof(iphdr)) {
        return std::nullopt;
    }
    const std::size_t quotedHeader = (quoted[0] & 0x0f) * 4u;
    std::uint32_t quotedTarget = 0;
    std::memcpy(&quotedTarget, quoted + 16, 4);
    if (quotedHeader < sizeof(iphdr) || quotedSize < quotedHeader + kIcmpHeader ||
        quoted[9] != IPPROTO_ICMP || quotedTarget != address ||
        quoted[quotedHeader] != kEchoRequest || !(KeyOf(quoted + quotedHeader) == ours)) {
        return std::nullopt;
    }
    return ErrorStatus(icmp[0], icmp[1]);
}

}  // namespace platform
