#pragma once

// Ending on TERM, INT or HUP at a point the program chooses. The handler only sets a flag; from
// then on every bounded wait of the platform layer (socket waits, name lookups, the resolver
// lock, SleepUnlessStopped) ends early, so the program notices within kStopCheckMs and can
// finish what must not be lost before it ends.

#include <cstdint>

namespace platform {

// 100 ms: how long a wait may go on after a stop signal that came just before the wait began
// (a signal during the wait ends it at once).
inline constexpr std::uint32_t kStopCheckMs = 100;

// Catches TERM, INT and HUP for the rest of the process's life. False when the handler cannot be
// set (the signals then end the process as before).
bool CatchStopSignals();
// Whether CatchStopSignals is in force.
bool CatchingStopSignals();
// Whether one of those signals has come since CatchStopSignals.
bool StopRequested();
// Sleeps at least the given time like SleepMs, but ends early once a stop is requested; false
// then.
bool SleepUnlessStopped(std::uint32_t milliseconds);

}  // namespace platform
