#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds of a monotonic clock as an unsigned 32-bit count; never 0, since 0 means
// "not measured" to callers. Differences are taken modulo 2^32.
std::uint32_t TickCount();

// Sleeps at least the given time; a signal does not cut the sleep short.
void SleepMs(std::uint32_t milliseconds);

struct LocalDateTime {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;           // 0 Sunday - 6 Saturday
    int utcOffsetMinutes = 0;  // east of UTC, e.g. 540 for +0900
};

// The current local date and time; ToLocal converts a given time. All zero when the system
// cannot convert it.
LocalDateTime LocalNow();
LocalDateTime ToLocal(std::time_t time);

}  // namespace platform
