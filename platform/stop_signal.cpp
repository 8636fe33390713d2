#include "platform/stop_signal.h"

#include "platform/poll_wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <signal.h>
#include <time.h>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
std::atomic<bool> g_catching{false};

extern "C" void OnStopSignal(int /*signal*/) { g_stopRequested = 1; }

}  // namespace

bool CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigfillset(&action.sa_mask);
    // No SA_RESTART: a blocking call in progress returns EINTR, so its wait ends at once.
    action.sa_flags = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    g_catching = true;
    return true;
}

bool CatchingStopSignals() { return g_catching; }

bool StopRequested() { return g_stopRequested != 0; }

bool SleepUnlessStopped(std::uint32_t milliseconds) {
    const Deadline deadline(milliseconds);
    for (int left = deadline.LeftMs(); left > 0; left = deadline.LeftMs()) {
        if (StopRequested()) {
            return false;
        }
        // In slices, so a signal that came just before a slice began is seen soon after; one
        // during a slice ends it at once.
        const int sliceMs = std::min(left, static_cast<int>(kStopCheckMs));
        timespec slice{};
        slice.tv_sec = static_cast<time_t>(sliceMs / 1000);
        slice.tv_nsec = static_cast<long>(sliceMs % 1000) * 1000000L;
        nanosleep(&slice, nullptr);
    }
    return !StopRequested();
}

}  // namespace platform
