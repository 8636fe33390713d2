#pragma once

// IPv4 name lookup and blocking TCP client sockets with bounded waits.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// 21 s: the connect time the stored intervals and retry counts were tuned for; Linux would wait
// about two minutes.
constexpr std::uint32_t kDefaultConnectTimeoutMs = 21000;

// 10 s: the system resolver's own default (5 s a try, 2 tries); a resolver stuck beyond that
// (an NSS module, a DNS server that swallows queries) is left behind.
constexpr std::uint32_t kLookupTimeoutMs = 10000;

// The address of a numeric host as inet_aton takes it ("127.1", hex), in network byte order;
// false for anything that would need a lookup.
bool ParseIPv4(std::string_view host, std::uint32_t* address);
// First IPv4 address of a host name; numeric forms as ParseIPv4. The address is in network byte
// order. False when the name cannot be resolved within timeoutMs, or once a stop signal came
// (stop_signal.h).
bool ResolveIPv4(std::string_view host, std::uint32_t* address,
                 std::uint32_t timeoutMs = kLookupTimeoutMs);
// This machine's host name; empty when the system gives none.
std::string LocalHostName();
// "a.b.c.d" from an address in network byte order.
std::string DottedQuad(std::uint32_t address);
// Whether an address (network byte order) is the unspecified one, 0.0.0.0 however it was
// written ("0", "0x0"): it names no server, though Linux connects it to this machine. No
// connect of ours goes there.
bool IsUnspecifiedIPv4(std::uint32_t address);
// Whether a URL's host names the unspecified address in a numeric form: 0.0.0.0 however
// ParseIPv4 reads it, or IPv6's "::" (also as an IPv4-mapped 0.0.0.0), with or without brackets
// and zone. Names are not looked up: false for them.
bool IsUnspecifiedHost(std::string_view host);

// Whether a task's server can stand as a URL's host and be nothing else there: false when it
// holds what no host name holds and a URL reads as something else (a user before "@", a path,
// query or fragment, an escape, a backslash, a blank or a control), when it is empty or longer
// than 255 bytes. Names in any script pass as they are.
bool IsPlainHostName(std::string_view host);

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // An IPv4 stream socket. False with the system's text when none can be created.
    bool Create(std::string* error = nullptr);
    // Connects, waiting at most timeoutMs. False with the system's text on refusal, an
    // unreachable host, the time-out or the unspecified address (as EADDRNOTAVAIL).
    bool Connect(std::uint32_t address, std::uint16_t port,
                 std::uint32_t timeoutMs = kDefaultConnectTimeoutMs, std::string* error = nullptr);
    // Sends every byte or fails; never raises SIGPIPE. timeoutMs bounds each wait for the peer
    // to take more bytes.
    bool SendAll(std::string_view data, std::uint32_t timeoutMs, std::string* error = nullptr);
    // Sends every byte or fails like SendAll, but totalMs bounds the whole send, so a peer that
    // takes a few bytes at a time cannot stretch it.
    bool SendAllWithin(std::string_view data, std::uint32_t totalMs, std::string* error = nullptr);
    // Reads exactly one byte (no read-ahead), waiting at most timeoutMs. 1 read, 0 peer closed,
    // -1 error or time-out (with the system's text).
    int ReceiveByte(char* byte, std::uint32_t timeoutMs, std::string* error = nullptr);
    // Reads what has arrived up to and including the first LF, at most capacity bytes, and
    // nothing after that LF (no read-ahead either), waiting at most timeoutMs for the first
    // byte. The count read, 0 peer closed, -1 error or time-out (with the system's text).
    int ReceiveThroughLineFeed(char* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                               std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    bool Send(std::string_view data, std::uint32_t timeoutMs, bool overall, std::string* error);

    int m_fd = -1;
};

}  // namespace platform
