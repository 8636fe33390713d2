/*
 * Checks the engine's static helpers. These are the stop test, which follows a named lock, and
 * host resolution, which rewrites a name or numeric form to a dotted quad in place. The tests also
 * cover how resolution behaves while another party holds the resolver lock, and that Pause goes
 * through the injected sleeper. Each test using named objects or lookups first sets up its own
 * TempProgramDir.
 */
#include "common/host_lookup.h"
#include "common/object_names.h"
#include "modulekit/CheckEngine.h"
#include "platform/named.h"
#include "platform/tcp.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace {

TEST(CheckEngine, StopTestFollowsTheStopObject) {
    testing_support::TempProgramDir isolation{};
    EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 1);
    {
        platform::NamedLock stop;
        ASSERT_TRUE(stop.Open(kStopAllMutex));
        ASSERT_TRUE(stop.TryAcquire());
        // Asked twice while the lock is held, it answers 0 both times.
        EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 0);
        EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 0);
    }
    // Once the block ends and the lock object is gone, checking is allowed again.
    EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 1);
}

struct ResolveCase {
    const char* name;
    std::string host;
    // 1 when the lookup succeeded, 0 when it failed.
    int result;
    // The host string after the call, which is rewritten on success and left as given on failure.
    std::string after;
};

TEST(CheckEngine, ResolveHostToDottedQuad) {
    testing_support::TempProgramDir isolation{};
    // "127.1" follows the classic numeric rule in which the last part fills the remaining bytes,
    // giving 127.0.0.1. An unknown, empty or 1000-character name fails and keeps its text.
    const ResolveCase cases[] = {
        {"dotted address stays", "127.0.0.1", 1, "127.0.0.1"},
        {"short numeric form", "127.1", 1, "127.0.0.1"},
        {"name", "localhost", 1, "127.0.0.1"},
        {"unknown name unchanged", "no-such-host.invalid", 0, "no-such-host.invalid"},
        {"empty", "", 0, ""},
        {"absurdly long name", std::string(1000, 'a'), 0, std::string(1000, 'a')},
    };
    for (const ResolveCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::string host = row.host;
        EXPECT_EQ(CCheckEngine::ResolveHostToDottedQuad(host), row.result);
        EXPECT_EQ(host, row.after);
    }
}

// The resolver lock held by someone whose lookup hangs.
class HeldResolverLock {
public:
    // m_held is true only when the lock both opened and was acquired.
    HeldResolverLock() { m_held = m_lock.Open(kResolverSemaphore) && m_lock.Acquire(); }
    bool held() const { return m_held; }
    void Release() { m_lock.Release(); }

private:
    platform::NamedLock m_lock;
    bool m_held = false;
};

// A hang guard: the lookup's outcome when it ends within the guard, else nullopt.
std::optional<int> ResolveWithGuard(const std::string& host, HeldResolverLock& lock,
                                    std::chrono::milliseconds* took) {
    const auto start = std::chrono::steady_clock::now();
    // The lookup runs on its own thread, so a lookup that hangs on the lock cannot stall the test
    // thread; the host is copied into it.
    auto lookup = std::async(std::launch::async, [host] {
        std::string rewritten = host;
        return CCheckEngine::ResolveHostToDottedQuad(rewritten);
    });
    // Forty seconds is far beyond any expected wait, so a result not ready by then counts as hung.
    const bool ended = lookup.wait_for(std::chrono::seconds(40)) == std::future_status::ready;
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
    lock.Release();  // lets a hung lookup end, so the test itself can
    // get blocks until the thread ends, which the Release above makes possible.
    const int result = lookup.get();
    return ended ? std::optional<int>(result) : std::nullopt;
}

TEST(CheckEngine, NumericAddressTakesNoResolverLock) {
    testing_support::TempProgramDir isolation{};
    // Dotted, short and hexadecimal forms are all numeric, so none of them takes the held lock.
    for (const char* host : {"127.0.0.1", "127.1", "0x7f.0.0.1"}) {
        SCOPED_TRACE(host);
        HeldResolverLock lock;
        ASSERT_TRUE(lock.held());
        std::chrono::milliseconds took{};
        const std::optional<int> result = ResolveWithGuard(host, lock, &took);
        ASSERT_TRUE(result.has_value()) << "a numeric address waited for the resolver lock";
        EXPECT_EQ(*result, 1);
        EXPECT_LT(took, std::chrono::milliseconds(kResolverWaitMs)) << "it waited for the lock";
    }
}

// A name waits for a held resolver lock for at least kResolverWaitMs and then resolves anyway. The
// whole call stays under that wait plus the lookup timeout.
TEST(CheckEngine, NameWaitsForAHeldResolverLockAtMostItsBound) {
    testing_support::TempProgramDir isolation{};
    HeldResolverLock lock;
    ASSERT_TRUE(lock.held());
    std::chrono::milliseconds took{};
    const std::optional<int> result = ResolveWithGuard("localhost", lock, &took);
    ASSERT_TRUE(result.has_value()) << "the lookup waited for the lock without a bound";
    EXPECT_EQ(*result, 1) << "a lock held too long must not fail the lookup";
    EXPECT_GE(took, std::chrono::milliseconds(kResolverWaitMs)) << "the lock was not waited for";
    EXPECT_LT(took, std::chrono::milliseconds(kResolverWaitMs + platform::kLookupTimeoutMs));
}

TEST(CheckEngine, PauseUsesTheSleeper) {
    CCheckEngine engine;
    std::uint32_t slept = 0;
    engine.SetSleeper([&](std::uint32_t ms) { slept += ms; });
    // Each Pause passes its milliseconds to the sleeper, so two pauses of 5000 add up to 10000.
    engine.Pause(5000);
    engine.Pause(5000);
    EXPECT_EQ(slept, 10000u);
}

}  // namespace
