#include "platform/stop_signal.h"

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
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    end.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec += 1;
        end.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (StopRequested()) {
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long leftMs = (static_cast<long long>(end.tv_sec - now.tv_sec) * 1000000000LL +
                                  (end.tv_nsec - now.tv_nsec) + 999999LL) /
                                 1000000LL;
        if (leftMs <= 0) {
            return true;
        }
        // In slices, so a signal that came just before a slice began is seen soon after.
        const long long sliceMs = std::min<long long>(leftMs, kStopCheckMs);
        timespec slice{};
        slice.tv_sec = static_cast<time_t>(sliceMs / 1000);
        slice.tv_nsec = static_cast<long>(sliceMs % 1000) * 1000000L;
        nanosleep(&slice, nullptr);
    }
}

}  // namespace platform
