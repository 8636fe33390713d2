/*
 * Wraps the POSIX clocks: a monotonic millisecond tick, a signal-proof sleep, and conversion of
 * calendar time to local date fields.
 */
#include "platform/clock.h"

#include <cerrno>
#include <time.h>

namespace platform {

std::uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Summed in 64 bits; e.g. 5 s and 250000000 ns give 5250, and the cast below keeps the low 32
    // bits, wrapping about every 49.7 days.
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    const auto tick = static_cast<std::uint32_t>(milliseconds);
    // 0 means "not measured" to callers, so the wrap skips it.
    return tick == 0 ? 1 : tick;
}

void SleepMs(std::uint32_t milliseconds) {
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    // nanosleep writes the unslept time back into remaining, so each retry after EINTR sleeps only
    // what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

LocalDateTime LocalNow() { return ToLocal(std::time(nullptr)); }

LocalDateTime ToLocal(std::time_t time) {
    LocalDateTime result;
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr) {
        return result;
    }
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.weekday = parts.tm_wday;
    // tm_gmtoff is in seconds; e.g. 32400 becomes 540.
    result.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
    return result;
}

}  // namespace platform
