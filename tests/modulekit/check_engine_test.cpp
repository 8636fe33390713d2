#include "common/object_names.h"
#include "modulekit/CheckEngine.h"
#include "platform/named.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CheckEngine, StopTestFollowsTheStopObject) {
    testing_support::TempProgramDir isolation{};
    EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 1);
    {
        platform::NamedLock stop;
        ASSERT_TRUE(stop.Open(kStopAllMutex));
        ASSERT_TRUE(stop.TryAcquire());
        EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 0);
        EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 0);
    }
    EXPECT_EQ(CCheckEngine::IsCheckingAllowed(), 1);
}

struct ResolveCase {
    const char* name;
    std::string host;
    int result;
    std::string after;
};

TEST(CheckEngine, ResolveHostToDottedQuad) {
    testing_support::TempProgramDir isolation{};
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

TEST(CheckEngine, PauseUsesTheSleeper) {
    CCheckEngine engine;
    std::uint32_t slept = 0;
    engine.SetSleeper([&](std::uint32_t ms) { slept += ms; });
    engine.Pause(5000);
    engine.Pause(5000);
    EXPECT_EQ(slept, 10000u);
}

}  // namespace
