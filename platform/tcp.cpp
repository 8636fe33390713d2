#include "platform/tcp.h"

// Implementation notes
// - Connect is non-blocking plus poll, so the caller's bound replaces the kernel's two-minute
//   SYN retries; the socket is blocking again afterwards. A time-out reports ETIMEDOUT's text,
//   like a connect the kernel gave up on.
// - Every send uses MSG_NOSIGNAL: a peer that went away must fail the send, not kill us.
// - ReceiveByte reads exactly one byte and ReceiveThroughLineFeed peeks before it reads, so
//   neither takes a byte beyond the line: the line readers above rely on no read-ahead.

#include "platform/poll_wait.h"
#include "platform/stop_signal.h"
#include "platform/system_error.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// The design read host names through a 256-byte buffer; DNS names stop at 253 characters.
constexpr std::size_t kMaxHostLength = 255;

bool IsUsableHost(std::string_view host) {
    return !host.empty() && host.size() <= kMaxHostLength &&
           host.find('\0') == std::string_view::npos;
}

// getaddrinfo's first IPv4 address; may take as long as the system's resolver likes.
bool LookUpIPv4(const std::string& name, std::uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool resolved = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in ipv4{};
            std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
            *address = ipv4.sin_addr.s_addr;
            resolved = true;
            break;
        }
    }
    freeaddrinfo(found);
    return resolved;
}

// What a lookup left behind by its caller still writes to.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool resolved = false;
    std::uint32_t address = 0;
};

}  // namespace

bool ParseIPv4(std::string_view host, std::uint32_t* address) {
    if (!IsUsableHost(host)) {
        return false;
    }
    in_addr numeric{};
    if (inet_aton(std::string(host).c_str(), &numeric) == 0) {
        return false;
    }
    *address = numeric.s_addr;
    return true;
}

bool ResolveIPv4(std::string_view host, std::uint32_t* address, std::uint32_t timeoutMs) {
    if (ParseIPv4(host, address)) {
        return true;
    }
    if (!IsUsableHost(host)) {
        return false;
    }
    // getaddrinfo has no time limit of its own: it runs on a thread of its own, which is left to
    // finish on its own when the bound passes.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name = std::string(host)] {
        std::uint32_t found = 0;
        const bool resolved = LookUpIPv4(name, &found);
        std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->resolved = resolved;
        lookup->address = found;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> hold(lookup->mutex);
    while (!lookup->finished && std::chrono::steady_clock::now() < end) {
        if (StopRequested()) {
            return false;
        }
        // In slices while a stop signal may come, so the lookup is left behind soon after it.
        const auto slice = CatchingStopSignals()
                               ? std::min(end, std::chrono::steady_clock::now() +
                                                   std::chrono::milliseconds(kStopCheckMs))
                               : end;
        lookup->done.wait_until(hold, slice, [&] { return lookup->finished; });
    }
    if (!lookup->finished || !lookup->resolved) {
        return false;
    }
    *address = lookup->address;
    return true;
}

std::string LocalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

std::string DottedQuad(std::uint32_t address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

bool IsUnspecifiedIPv4(std::uint32_t address) { return address == htonl(INADDR_ANY); }

bool IsUnspecifiedHost(std::string_view host) {
    std::uint32_t address = 0;
    if (ParseIPv4(host, &address)) {
        return IsUnspecifiedIPv4(address);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    host = host.substr(0, host.find('%'));
    in6_addr numeric{};
    if (!IsUsableHost(host) || inet_pton(AF_INET6, std::string(host).c_str(), &numeric) != 1) {
        return false;
    }
    std::uint32_t mapped = 0;
    std::memcpy(&mapped, numeric.s6_addr + 12, sizeof mapped);
    return IN6_IS_ADDR_UNSPECIFIED(&numeric) ||
           (IN6_IS_ADDR_V4MAPPED(&numeric) && IsUnspecifiedIPv4(mapped));
}

bool IsPlainHostName(std::string_view host) {
    return IsUsableHost(host) && std::none_of(host.begin(), host.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte <= ' ' || byte == 0x7F || std::strchr("@/?#%\\", c) != nullptr;
           });
}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Create(std::string* error) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        StoreSystemError(error, errno);
        return false;
    }
    return true;
}

bool TcpSocket::Connect(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs,
                        std::string* error) {
    if (m_fd < 0) {
        StoreSystemError(error, EBADF);
        return false;
    }
    if (IsUnspecifiedIPv4(address)) {
        StoreSystemError(error, EADDRNOTAVAIL);
        return false;
    }
    const Deadline deadline(timeoutMs);
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        StoreSystemError(error, errno);
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    int failure = 0;
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        failure = errno;
        if (failure == EINPROGRESS || failure == EINTR) {
            const int ready = WaitFor(m_fd, POLLOUT, deadline);
            if (ready == 0) {
                failure = ETIMEDOUT;
            } else if (ready < 0) {
                failure = errno;
            } else {
                socklen_t length = sizeof failure;
                if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
                    failure = errno;
                }
            }
        }
    }
    fcntl(m_fd, F_SETFL, flags);
    if (failure != 0) {
        StoreSystemError(error, failure);
        return false;
    }
    return true;
}

bool TcpSocket::SendAll(std::string_view data, std::uint32_t timeoutMs, std::string* error) {
    return Send(data, timeoutMs, false, error);
}

bool TcpSocket::SendAllWithin(std::string_view data, std::uint32_t totalMs, std::string* error) {
    return Send(data, totalMs, true, error);
}

bool TcpSocket::Send(std::string_view data, std::uint32_t timeoutMs, bool overall,
                     std::string* error) {
    const Deadline whole(timeoutMs);
    if (m_fd < 0) {
        StoreSystemError(error, EBADF);
        return false;
    }
    while (!data.empty()) {
        const ssize_t sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Per wait, the limit runs afresh while the peer keeps taking bytes.
            const int ready = WaitFor(m_fd, POLLOUT, overall ? whole : Deadline(timeoutMs));
            if (ready > 0) {
                continue;
            }
            StoreSystemError(error, ready == 0 ? ETIMEDOUT : errno);
            return false;
        }
        StoreSystemError(error, sent < 0 ? errno : EPIPE);
        return false;
    }
    return true;
}

namespace {

// Calls receive until it gives 0 or more, waiting for input after each EAGAIN, at most timeoutMs
// in all. -1 with the system's text on an error or the time-out.
template <class Receive>
int ReceiveWhenReady(int fd, std::uint32_t timeoutMs, std::string* error, Receive receive) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        const ssize_t received = receive();
        if (received >= 0) {
            return static_cast<int>(received);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            StoreSystemError(error, errno);
            return -1;
        }
        const int ready = WaitFor(fd, POLLIN, deadline);
        if (ready <= 0) {
            StoreSystemError(error, ready == 0 ? ETIMEDOUT : errno);
            return -1;
        }
    }
}

}  // namespace

int TcpSocket::ReceiveByte(char* byte, std::uint32_t timeoutMs, std::string* error) {
    if (m_fd < 0) {
        StoreSystemError(error, EBADF);
        return -1;
    }
    return ReceiveWhenReady(m_fd, timeoutMs, error,
                            [&] { return recv(m_fd, byte, 1, MSG_DONTWAIT); });
}

int TcpSocket::ReceiveThroughLineFeed(char* buffer, std::size_t capacity, std::uint32_t timeoutMs,
                                      std::string* error) {
    if (m_fd < 0 || capacity == 0) {
        StoreSystemError(error, m_fd < 0 ? EBADF : EINVAL);
        return -1;
    }
    capacity = std::min<std::size_t>(capacity, INT_MAX);
    return ReceiveWhenReady(m_fd, timeoutMs, error, [&]() -> ssize_t {
        const ssize_t peeked = recv(m_fd, buffer, capacity, MSG_PEEK | MSG_DONTWAIT);
        if (peeked <= 0) {
            return peeked;
        }
        const void* lineFeed = std::memchr(buffer, '\n', static_cast<std::size_t>(peeked));
        const std::size_t wanted =
            lineFeed != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer) + 1
                : static_cast<std::size_t>(peeked);
        // The peeked bytes are queued already: this read takes them and no more (an EINTR
        // peeks again).
        return recv(m_fd, buffer, wanted, MSG_DONTWAIT);
    });
}

void TcpSocket::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace platform
