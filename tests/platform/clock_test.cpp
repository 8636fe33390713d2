/*
 * Checks the platform clock helpers on the real system. TickCount must advance across SleepMs,
 * even when a signal keeps interrupting the sleep. ToLocal must split a Unix time into local
 * calendar fields in whatever zone TZ names. The ClockLocal fixture saves TZ in SetUp and restores
 * it with tzset in TearDown, so a test that switches zones through UseZone leaves later tests in
 * the zone they started with.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>

namespace {

TEST(ClockTick, AdvancesAtLeastBySleptTime) {
    const std::uint32_t start = platform::TickCount();
    platform::SleepMs(30);
    const std::uint32_t end = platform::TickCount();
    EXPECT_NE(start, 0u);
    EXPECT_NE(end, 0u);
    // Unsigned difference: right across the 32-bit wrap too.
    EXPECT_GE(static_cast<std::uint32_t>(end - start), 30u);
}

void IgnoreSignal(int) {}

TEST(ClockSleep, ResumesAfterInterruptingSignal) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: nanosleep returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // The handler applies to the whole process, so the signal is aimed at this thread by its id;
    // otherwise another thread could take it and the sleep would not be cut short.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    // Fires every 5 ms until done is set, so the 80 ms sleep is interrupted many times and SleepMs
    // has to go on sleeping the remaining time after each EINTR.
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const std::uint32_t start = platform::TickCount();
    platform::SleepMs(80);
    const std::uint32_t elapsed = platform::TickCount() - start;
    // The thread is stopped and joined before the old handler returns, so no SIGUSR1 can arrive
    // once this test's handler is gone.
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(elapsed, 80u);
}

class ClockLocal : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        // m_hadZone keeps an empty TZ apart from no TZ at all, since the C library reads the two
        // differently.
        m_zone = zone ? zone : "";
    }
    void TearDown() override {
        if (m_hadZone) {
            setenv("TZ", m_zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library reread TZ; without it localtime would keep using the previous
        // zone.
        tzset();
    }
    void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(ClockLocal, ToLocalAppliesTheLocalZone) {
    UseZone("JST-9");  // nine hours ahead of UTC, no daylight time
    const platform::LocalDateTime t = platform::ToLocal(1700000000);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 7);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 20);
}

TEST_F(ClockLocal, ToLocalGivesTheWeekdayAndTheZonesOffset) {
    UseZone("JST-9");
    const platform::LocalDateTime east = platform::ToLocal(1700000000);  // Wed 15 Nov, 07:13
    // 15 Nov 2023 is a Wednesday, so weekday counts from Sunday as 0.
    EXPECT_EQ(east.weekday, 3);
    EXPECT_EQ(east.utcOffsetMinutes, 540);
    // POSIX TZ offsets have the inverted sign: this zone is 5:30 behind UTC, so 22:13:20 UTC
    // becomes 16:43:20 on the 14th and the offset is -330 minutes.
    UseZone("<-0530>5:30");
    const platform::LocalDateTime west = platform::ToLocal(1700000000);  // Tue 14 Nov, 16:43
    EXPECT_EQ(west.weekday, 2);
    EXPECT_EQ(west.hour, 16);
    EXPECT_EQ(west.utcOffsetMinutes, -330);
}

TEST_F(ClockLocal, MonthIsOneBasedAndYearIsFull) {
    UseZone("UTC0");
    const platform::LocalDateTime t = platform::ToLocal(0);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
}

}  // namespace
