/*
 * Checks that CPortTaskRecord loads a task section from the data file beside the program, writes
 * it back, and refuses to load when a required key is missing or empty. The fixture names each
 * section after the running test and writes and reads single keys through the platform profile
 * functions. The Save tests show the record's own values for fields left unset, that empty Other
 * keys are removed while foreign keys stay, and that a changed server clears CurrentAction only
 * for a record that was loaded.
 */
#include "checks/port/PortTaskRecord.h"
#include "common/app_directory.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The record reads and writes beside the running program: the fixture's program directory.
class PortTaskRecord : public ::testing::Test {
protected:
    // Each test gets its own section, "port-" plus the test name, for example
    // "port-LoadsEveryKey".
    void SetUp() override {
        m_name =
            std::string("port-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Recomputed on every call, so it follows whatever GetAppDirectory reports at that moment.
    static std::string Path() { return GetAppDirectory() + "korvanet.kvd"; }
    void Put(const char* key, const char* value) {
        // ASSERT_TRUE inside a void helper returns only from Put, so the test body keeps running
        // after a failed write.
        ASSERT_TRUE(platform::WriteProfileString(Path(), m_name, key, value));
    }
    std::string Get(const char* key) const {
        // The "<absent>" default lets a test tell a deleted key apart from one stored empty.
        return platform::ReadProfileString(Path(), m_name, key, "<absent>");
    }
    // These six keys are exactly the ones the missing-or-empty test removes one at a time, so a
    // complete section loads.
    void PutComplete() {
        Put("EnableTask", "1");
        Put("Server", "example.test");
        Put("Interval", "5");
        Put("Port", "8080");
        Put("RetryCount", "0");
        Put("TroubleAction", "30");
    }

    testing_support::TempProgramDir m_isolation{};
    std::string m_name;
};

TEST_F(PortTaskRecord, LoadsEveryKey) {
    PutComplete();
    Put("OtherAccount", "a@example.test;b@example.test");
    Put("OtherAlarm", "alarm/x.wav");
    Put("OtherProgram", "/bin/true");
    // Load needs m_taskName to find the section; the unnamed record below shows it fails without
    // one.
    CPortTaskRecord record;
    record.m_taskName = m_name;
    ASSERT_TRUE(record.Load());
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "example.test");
    // m_loadedServer keeps the server as read, which Save compares against in the last test.
    EXPECT_EQ(record.m_loadedServer, "example.test");
    EXPECT_EQ(record.m_interval, 5);
    EXPECT_EQ(record.m_port, 8080);
    EXPECT_EQ(record.m_retryCount, 0);
    EXPECT_EQ(record.m_troubleAction, 30);
    EXPECT_EQ(record.m_otherAccount, "a@example.test;b@example.test");
    EXPECT_EQ(record.m_otherAlarm, "alarm/x.wav");
    EXPECT_EQ(record.m_otherProgram, "/bin/true");
    // No CheckResult key was written, so 3 is what Load gives when that key is absent.
    EXPECT_EQ(record.m_checkResult, 3);
}

TEST_F(PortTaskRecord, MissingOrEmptyRequiredKeyFailsTheLoad) {
    // Six keys, each deleted and then stored empty, make twelve loads; PutComplete at the start of
    // each pass restores the key the previous pass took away.
    for (const char* key :
         {"EnableTask", "Server", "Interval", "Port", "RetryCount", "TroubleAction"}) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(std::string(key) + (empty ? " empty" : " missing"));
            PutComplete();
            if (empty) {
                Put(key, "");
            } else {
                // Deleting the key is the "missing" case, as opposed to the empty value written
                // above.
                ASSERT_TRUE(platform::DeleteProfileKey(Path(), m_name, key));
            }
            CPortTaskRecord record;
            record.m_taskName = m_name;
            EXPECT_FALSE(record.Load());
        }
    }
    CPortTaskRecord unnamed;
    EXPECT_FALSE(unnamed.Load());
}

TEST_F(PortTaskRecord, SaveWritesTheSectionAndDeletesEmptyOtherKeys) {
    Put("OtherAlarm", "old.wav");
    Put("TimeOut", "7");
    CPortTaskRecord record;
    record.m_taskName = m_name;
    // Category 2, Port 80, Interval 3 and TroubleAction 14 below are never set here, so they are
    // the values a fresh record saves.
    record.m_enableTask = 1;
    record.m_server = "localhost";
    record.m_retryCount = 2;
    record.m_otherAccount = "ops@example.test";
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Get("EnableTask"), "1");
    EXPECT_EQ(Get("Category"), "2");
    EXPECT_EQ(Get("Server"), "localhost");
    EXPECT_EQ(Get("Port"), "80");
    EXPECT_EQ(Get("Interval"), "3");
    EXPECT_EQ(Get("RetryCount"), "2");
    EXPECT_EQ(Get("TroubleAction"), "14");
    EXPECT_EQ(Get("OtherAccount"), "ops@example.test");
    // OtherAlarm held "old.wav" before Save; the record's empty value removes the key rather than
    // writing it empty.
    EXPECT_EQ(Get("OtherAlarm"), "<absent>");
    EXPECT_EQ(Get("OtherProgram"), "<absent>");
    EXPECT_EQ(Get("TimeOut"), "7");  // not the port module's key
}

TEST_F(PortTaskRecord, ChangedServerEndsTheTroubleState) {
    struct Row {
        const char* name;
        const char* newServer;
        bool loaded;
        bool kept;
    } rows[] = {{"same server keeps it", "example.test", true, true},
                {"changed server deletes it", "other.test", true, false},
                {"new task never touches it", "other.test", false, true}};
    // Rows share one section, and PutComplete plus CurrentAction are rewritten before each, so a
    // row never sees the previous row's deletion.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PutComplete();
        Put("CurrentAction", "1");
        CPortTaskRecord record;
        record.m_taskName = m_name;
        if (row.loaded) {
            ASSERT_TRUE(record.Load());
        }
        record.m_server = row.newServer;
        ASSERT_TRUE(record.Save());
        // Only a loaded record whose server differs from m_loadedServer removes CurrentAction; an
        // unloaded record keeps it even with a different server.
        EXPECT_EQ(Get("CurrentAction") == "1", row.kept);
    }
}

}  // namespace
