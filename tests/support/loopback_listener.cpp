#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

int BindLoopback(std::uint16_t port, std::uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    // SO_REUSEADDR lets a fixed port be bound again while earlier connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *boundPort = ntohs(address.sin_port);
    return fd;
}

LoopbackListener::~LoopbackListener() { Stop(); }

bool LoopbackListener::Start(std::uint16_t port) {
    m_fd = BindLoopback(port, &m_port);
    // A backlog of 128 lets connects queue up while the thread is busy in a handler.
    if (m_fd < 0 || listen(m_fd, 128) != 0) {
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

bool LoopbackListener::Start(std::function<void(int connection)> handler) {
    // The handler is stored before Start launches the thread that calls it.
    m_handler = std::move(handler);
    return Start(0);
}

void LoopbackListener::Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

void LoopbackListener::AcceptLoop() {
    while (!m_stop) {
        pollfd waiting{m_fd, POLLIN, 0};
        // A timeout or error just loops again, so m_stop is rechecked at least every 20 ms.
        if (poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            // The count rises before the handler runs, so a reader can see the connection counted
            // while the handler is still working on it.
            ++m_accepted;
            if (m_handler) {
                m_handler(connection);
            }
            close(connection);
        }
    }
}

std::uint16_t FreeLoopbackPort() {
    std::uint16_t port = 0;
    // The socket is bound but never listened on, and is closed at once, which frees the port for
    // the caller.
    const int fd = BindLoopback(0, &port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

}  // namespace testing_support
