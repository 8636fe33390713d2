#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace testing_support {

// A TCP listener on 127.0.0.1 that accepts and closes every connection on a thread of its own,
// counting them.
class LoopbackListener {
public:
    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens on the given port, or on one the kernel picks when 0. False when it cannot.
    bool Start(std::uint16_t port = 0);
    // Runs handler on each accepted connection (on the listener's thread) before closing it.
    bool Start(std::function<void(int connection)> handler);
    void Stop();
    std::uint16_t port() const { return m_port; }
    int acceptedCount() const { return m_accepted.load(); }

private:
    void AcceptLoop();

    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::function<void(int)> m_handler;
    std::thread m_thread;
};

// A TCP socket bound to 127.0.0.1 on port (0: the kernel picks), not yet listening; -1 when it
// cannot be bound. *boundPort gets the port.
int BindLoopback(std::uint16_t port, std::uint16_t* boundPort);

// A loopback port that had no listener a moment ago (a small race remains).
std::uint16_t FreeLoopbackPort();

}  // namespace testing_support
