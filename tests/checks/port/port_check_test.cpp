/*
 * Tests run CPortCheck::RunCheck on a CPortTaskRecord against a loopback listener that is present,
 * absent or started late, then check the result code and text written back into the record. The
 * fixture replaces the check's sleeper with one that records each pause in milliseconds and calls
 * an optional hook, so retries take no time. The hook lets a test act between attempts, for
 * example by starting the listener or taking the kStopAllMutex lock. Codes seen here are 1 for
 * success on the first or second attempt, 2 for success on the third, 0 for failure and 3 for a
 * cancel through the stop lock.
 */
#include "checks/port/PortCheck.h"
#include "checks/port/PortTaskRecord.h"
#include "common/object_names.h"
#include "platform/named.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::LoopbackListener;

class PortCheck : public ::testing::Test {
protected:
    // Runs the check with pauses recorded instead of slept; onPause runs at each pause.
    void Run(std::function<void(int pauseIndex)> onPause = {}) {
        CPortCheck check;
        // The lambda captures by reference and lives only as long as check; the index passed to
        // onPause is 1-based, the number of pauses so far.
        check.SetSleeper([&](std::uint32_t ms) {
            m_pauses.push_back(ms);
            if (onPause) {
                onPause(static_cast<int>(m_pauses.size()));
            }
        });
        check.RunCheck(m_record);
    }

    std::string PortText() const { return std::to_string(m_record.m_port); }

    // Held for its lifetime only; nothing in this fixture reads it.
    testing_support::TempProgramDir m_isolation{};
    CPortTaskRecord m_record;
    std::vector<std::uint32_t> m_pauses;
};

TEST_F(PortCheck, FirstAttemptSuccessWithDottedAddressShowsItAlone) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    m_record.m_server = "127.0.0.1";
    m_record.m_port = listener.port();
    m_record.m_retryCount = 2;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_TRUE(std::regex_match(m_record.m_resultText,
                                 std::regex("Port Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No " +
                                            PortText() + " : Connect Time \\d+ms")))
        << m_record.m_resultText;
    // A first-attempt success makes no pause at all.
    EXPECT_TRUE(m_pauses.empty());
}

TEST_F(PortCheck, NameIsShownWithItsBracketedAddress) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    m_record.m_server = "localhost";
    m_record.m_port = listener.port();
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_TRUE(std::regex_match(
        m_record.m_resultText,
        std::regex("Port Checking Successful : Server localhost \\[127\\.0\\.0\\.1\\] : Port No " +
                   PortText() + " : Connect Time \\d+ms")))
        << m_record.m_resultText;
}

// startDuringPause is the pause at which the listener opens, so attempt startDuringPause + 1 is
// the first to connect; result is the expected m_checkResult.
struct LateCase {
    const char* name;
    int startDuringPause;
    int result;
};

TEST_F(PortCheck, ListenerThatStartsLateIsFoundOnALaterAttempt) {
    const LateCase cases[] = {{"second attempt is a success", 1, 1},
                              {"third attempt is a warning", 2, 2}};
    for (const LateCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_pauses.clear();
        const std::uint16_t port = testing_support::FreeLoopbackPort();
        LoopbackListener listener;
        // The fixture's record and pause list are shared across the loop, so each row resets both
        // first.
        m_record = CPortTaskRecord{};
        m_record.m_server = "127.0.0.1";
        m_record.m_port = port;
        m_record.m_retryCount = 4;
        Run([&](int pause) {
            if (pause == row.startDuringPause) {
                // Opens the port chosen as free above, between two attempts.
                ASSERT_TRUE(listener.Start(port));
            }
        });
        // For the second row, the listener opens at pause 2, so the third attempt connects, the
        // text says 3 times, and two pauses were recorded.
        const std::string times = std::to_string(row.startDuringPause + 1);
        EXPECT_EQ(m_record.m_checkResult, row.result);
        EXPECT_TRUE(std::regex_match(m_record.m_resultText,
                                     std::regex("Port Checking Succeeded with " + times +
                                                " times : Server 127\\.0\\.0\\.1 : Port No " +
                                                PortText() + " : Connect Time \\d+ms")))
            << m_record.m_resultText;
        EXPECT_EQ(m_pauses.size(), static_cast<std::size_t>(row.startDuringPause));
    }
}

// A retryCount of 2 means three attempts, and every failed attempt, the last included, is followed
// by a 5000 ms pause, which gives three pauses.
TEST_F(PortCheck, RefusedPortIsTriedEveryTimeWithAPauseAfterEach) {
    m_record.m_server = "127.0.0.1";
    m_record.m_port = testing_support::FreeLoopbackPort();
    m_record.m_retryCount = 2;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Port Checking Faild with 3 times : Server 127.0.0.1 : Port No " + PortText());
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000, 5000, 5000}));
}

// A failed lookup ends the check at once, with no retry and no pause even though retryCount is 3.
TEST_F(PortCheck, UnknownHostEndsAfterOneLookupWithoutPause) {
    m_record.m_server = "no-such-host.invalid";
    m_record.m_retryCount = 3;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText, "Unknown host no-such-host.invalid.");
    EXPECT_TRUE(m_pauses.empty());
}

// The stop lock is taken before the run, so the check reports a cancel with code 3; acceptedCount,
// read after Stop, shows no connection ever reached the listener.
TEST_F(PortCheck, StopBeforeFirstAttemptMakesNoConnection) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    ASSERT_TRUE(stop.TryAcquire());
    m_record.m_server = "127.0.0.1";
    m_record.m_port = listener.port();
    Run();
    EXPECT_EQ(m_record.m_checkResult, 3);
    EXPECT_EQ(m_record.m_resultText, "ユーザーキャンセルで終了しました。結果はありません。");
    listener.Stop();
    EXPECT_EQ(listener.acceptedCount(), 0);
}

// The first attempt fails on a free port, and the hook takes the stop lock at the first pause. The
// check then reports a cancel (3) instead of the failure, and makes no second pause.
TEST_F(PortCheck, StopBeforeALaterAttemptCancelsDespiteEarlierFailure) {
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    m_record.m_server = "127.0.0.1";
    m_record.m_port = testing_support::FreeLoopbackPort();
    m_record.m_retryCount = 5;
    Run([&](int) { stop.TryAcquire(); });
    EXPECT_EQ(m_record.m_checkResult, 3);
    EXPECT_EQ(m_record.m_resultText, "ユーザーキャンセルで終了しました。結果はありません。");
    EXPECT_EQ(m_pauses.size(), 1u);
}

TEST_F(PortCheck, PortOutsideTheTcpRangeNeverConnects) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    m_record.m_server = "127.0.0.1";
    // Would wrap to the listener's port if cut to 16 bits.
    m_record.m_port = listener.port() + 65536;
    // Connecting to the 16-bit wrap of this value would reach the listener, so zero accepted
    // connections shows the out-of-range port was not used.
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    listener.Stop();
    EXPECT_EQ(listener.acceptedCount(), 0);
}

// A retryCount of -1 gives zero attempts, reported as a failure "with 0 times"; the record's
// untouched port shows as 80.
TEST_F(PortCheck, NoAttemptsAtAllIsAFailure) {
    m_record.m_server = "127.0.0.1";
    m_record.m_retryCount = -1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Port Checking Faild with 0 times : Server 127.0.0.1 : Port No 80");
}

}  // namespace
