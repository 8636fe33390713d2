/*
 * Checks how CPingTaskRecord loads and saves a ping task in korvanet.kvd, inside the section named
 * "p". Each test writes keys with Put, loads a record or fills its fields by hand, saves it, then
 * reads the file back with Get or LoadProfile. Both Put and Get go through the same path the
 * record uses, so the file the record reads is the file the test wrote. A missing key reads back
 * as "<absent>", so a key the record removed can be told apart from one it wrote empty.
 */
#include "checks/ping/PingTaskRecord.h"
#include "common/app_directory.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The record reads and writes beside the running program: the fixture's program directory.
class PingTaskRecord : public ::testing::Test {
protected:
    // Rebuilt on every call from GetAppDirectory, so it always points at the program directory
    // that m_isolation set up for the current test.
    static std::string Path() { return GetAppDirectory() + "korvanet.kvd"; }
    void Put(const char* key, const char* value) {
        ASSERT_TRUE(platform::WriteProfileString(Path(), "p", key, value));
    }
    std::string Get(const char* key) const {
        return platform::ReadProfileString(Path(), "p", key, "<absent>");
    }
    // Writes every key that Load needs, plus a Port of 8080 that the record is expected to ignore.
    // It writes no Category key, so the Category seen after Save is one the record added.
    void PutComplete() {
        for (auto [key, value] : {std::pair{"EnableTask", "1"},
                                  {"Server", "example.test"},
                                  {"Port", "8080"},
                                  {"Interval", "5"},
                                  {"RetryCount", "9"},
                                  {"TimeOut", "7"},
                                  {"TroubleAction", "30"}}) {
            Put(key, value);
        }
    }

    testing_support::TempProgramDir m_isolation{};
};

// Load also keeps the server it read in m_loadedServer; the trouble-state test below depends on
// that copy. The record comes out of Load with m_checkResult at 3, and Save then writes Port as -1
// and adds Category 1 even though the file held Port 8080 and no Category.
TEST_F(PingTaskRecord, LoadsEveryKeyAndIgnoresThePort) {
    PutComplete();
    Put("OtherAlarm", "alarm/x.wav");
    CPingTaskRecord record;
    record.m_taskName = "p";
    ASSERT_TRUE(record.Load());
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "example.test");
    EXPECT_EQ(record.m_loadedServer, "example.test");
    EXPECT_EQ(record.m_interval, 5);
    EXPECT_EQ(record.m_retryCount, 9);
    EXPECT_EQ(record.m_timeOut, 7);
    EXPECT_EQ(record.m_troubleAction, 30);
    EXPECT_EQ(record.m_otherAccount, "");
    EXPECT_EQ(record.m_otherAlarm, "alarm/x.wav");
    EXPECT_EQ(record.m_checkResult, 3);

    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Get("Port"), "-1");
    EXPECT_EQ(Get("Category"), "1");
    EXPECT_EQ(Get("TimeOut"), "7");
}

// Each pass rewrites the full section and then blanks one key, so only that key is at fault; an
// empty value counts as missing. A record with no task name fails to load as well.
TEST_F(PingTaskRecord, EveryRequiredKeyIsRequired) {
    for (const char* missing :
         {"EnableTask", "Server", "Interval", "RetryCount", "TimeOut", "TroubleAction"}) {
        SCOPED_TRACE(missing);
        PutComplete();
        Put(missing, "");
        CPingTaskRecord record;
        record.m_taskName = "p";
        EXPECT_FALSE(record.Load());
    }
    CPingTaskRecord unnamed;
    EXPECT_FALSE(unnamed.Load());
}

// The record is never loaded, so Save writes its own defaults. Entries is compared as an ordered
// vector, which fixes both the key order and the absence of keys such as OtherAccount or
// OtherAlarm.
TEST_F(PingTaskRecord, NewRecordSavesTheDefaultsAndNoOtherTexts) {
    CPingTaskRecord record;
    record.m_taskName = "p";
    record.m_enableTask = 1;
    ASSERT_TRUE(record.Save());
    const auto document = platform::LoadProfile(Path());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"EnableTask", "1"}, {"Category", "1"},   {"Server", "Localhost"}, {"Port", "-1"},
        {"Interval", "3"},   {"RetryCount", "3"}, {"TimeOut", "1"},        {"TroubleAction", "14"}};
    EXPECT_EQ(document->Entries("p"), expected);
}

// Both passes share one section. Each pass sets CurrentAction to 1 again, so the "same" pass
// cannot pass on what the "changed" pass left behind. Save removes the key only when m_server no
// longer matches the server that was loaded.
TEST_F(PingTaskRecord, ChangedServerEndsTheTroubleStateAndTheSameServerKeepsIt) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "same");
        PutComplete();
        Put("CurrentAction", "1");
        CPingTaskRecord record;
        record.m_taskName = "p";
        ASSERT_TRUE(record.Load());
        if (change) {
            record.m_server = "other.test";
        }
        ASSERT_TRUE(record.Save());
        EXPECT_EQ(Get("CurrentAction"), change ? "<absent>" : "1");
    }
}

}  // namespace
