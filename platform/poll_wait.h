#pragma once

// Bounded waits on one descriptor, shared by the socket code of the platform layer; not for use
// outside platform/.

#include <chrono>
#include <climits>
#include <cstdint>

namespace platform {

// Counts down one overall limit across interrupted or spurious wake-ups. What is left is
// rounded up, so a wait never ends before the limit.
class Deadline {
public:
    explicit Deadline(std::uint32_t timeoutMs)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    int LeftMs() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              m_end - std::chrono::steady_clock::now())
                              .count();
        return left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

// Waits for the events on fd until the deadline; 1 ready, 0 time-out, -1 error (errno set).
// An interrupted wait goes on with the time that is left, unless a stop signal was caught
// (stop_signal.h): then -1 with errno EINTR.
int WaitFor(int fd, short events, const Deadline& deadline);

}  // namespace platform
