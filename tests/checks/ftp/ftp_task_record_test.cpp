// The FTP task's section of the task data file.

#include "checks/ftp/FtpTaskRecord.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets its own m_isolation, so every Put and Get touches the korvanet.kvd under whatever
// directory GetAppDirectory reports while that object is alive, inside the section named by
// m_name.
class FtpTaskRecord : public ::testing::Test {
protected:
    static std::string Path() { return GetAppDirectory() + "korvanet.kvd"; }
    void Put(const char* key, const std::string& value) {
        // ASSERT_TRUE in a void helper ends only Put itself. The failure is still recorded, but
        // the calling test goes on running.
        ASSERT_TRUE(platform::WriteProfileString(Path(), m_name, key, value));
    }
    std::string Get(const char* key) const {
        // The "<absent>" default lets a test tell a key that was never written, or was removed,
        // from one saved with an empty value.
        return platform::ReadProfileString(Path(), m_name, key, "<absent>");
    }
    // These ten keys are exactly the ones the missing-or-empty test loops over. No UserID or
    // Password is written, so a section with no login must still load.
    void PutComplete() {
        Put("EnableTask", "1");
        Put("Server", "ftp.example.test");
        Put("Interval", "5");
        Put("Port", "2121");
        Put("RetryCount", "2");
        Put("TroubleAction", "30");
        Put("URL", "ftp://ftp.example.test:2121/pub/a.zip");
        Put("UsePASSIVE", "1");
        Put("PutTest", "1");
        Put("DelTest", "0");
    }

    testing_support::TempProgramDir m_isolation{};
    std::string m_name = "ftp task";
};

TEST_F(FtpTaskRecord, LoadsEveryKeyAndUndoesTheScrambling) {
    PutComplete();
    // The key name is passed to EncodeCredential as well, so the same text scrambles differently
    // per key; Load has to decode each value with its own key.
    Put("UserID", EncodeCredential("operator", "UserID"));
    Put("Password", EncodeCredential("pa ss", "Password"));
    Put("OtherAccount", "a@example.test");
    CFtpTaskRecord record;
    record.m_taskName = m_name;
    ASSERT_TRUE(record.Load());
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "ftp.example.test");
    EXPECT_EQ(record.m_interval, 5);
    EXPECT_EQ(record.m_port, 2121);
    EXPECT_EQ(record.m_retryCount, 2);
    EXPECT_EQ(record.m_troubleAction, 30);
    EXPECT_EQ(record.m_url, "ftp://ftp.example.test:2121/pub/a.zip");
    // m_loadedUrl keeps the URL as read, which is what Save compares against in the trouble-state
    // test.
    EXPECT_EQ(record.m_loadedUrl, record.m_url);
    EXPECT_EQ(record.m_usePassive, 1);
    EXPECT_EQ(record.m_putTest, 1);
    EXPECT_EQ(record.m_delTest, 0);
    EXPECT_EQ(record.m_userId, "operator");
    EXPECT_EQ(record.m_password, "pa ss");
    EXPECT_EQ(record.m_otherAccount, "a@example.test");
    // No key sets m_checkResult, yet after a successful Load it is expected to hold 3.
    EXPECT_EQ(record.m_checkResult, 3);
}

TEST_F(FtpTaskRecord, EachRequiredKeyMissingOrEmptyFailsTheLoad) {
    for (const char* key : {"EnableTask", "Server", "Interval", "Port", "RetryCount",
                            "TroubleAction", "URL", "UsePASSIVE", "PutTest", "DelTest"}) {
        for (const char* value :
             {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(std::string(key) + (value == nullptr ? " missing" : " empty"));
            // Rewriting all ten keys on every pass restores the key broken by the previous pass,
            // so only one key is bad at a time.
            PutComplete();
            if (value == nullptr) {
                ASSERT_TRUE(platform::DeleteProfileKey(Path(), m_name, key));
            } else {
                Put(key, value);
            }
            CFtpTaskRecord record;
            record.m_taskName = m_name;
            EXPECT_FALSE(record.Load());
        }
    }
    // With no task name, Load fails even though the file holds a complete section.
    CFtpTaskRecord unnamed;
    EXPECT_FALSE(unnamed.Load());
}

TEST_F(FtpTaskRecord, SaveWritesTheCategoryScramblesTheLoginAndDropsEmptyOnes) {
    CFtpTaskRecord record;
    record.m_taskName = m_name;
    record.m_enableTask = 1;
    record.m_server = "127.0.0.1";
    record.m_port = 21;
    record.m_url = "ftp://127.0.0.1/a.bin";
    record.m_userId = "anonymous";
    record.m_password = "Duvodo@";
    record.m_putTest = 1;
    record.m_delTest = 1;
    ASSERT_TRUE(record.Save());
    // Save writes Category as "4" although the test never sets it, and UsePASSIVE comes out "0"
    // from the record's default.
    EXPECT_EQ(Get("Category"), "4");
    EXPECT_EQ(Get("URL"), "ftp://127.0.0.1/a.bin");
    EXPECT_EQ(Get("UsePASSIVE"), "0");
    EXPECT_EQ(Get("PutTest"), "1");
    EXPECT_EQ(Get("DelTest"), "1");
    EXPECT_EQ(Get("UserID"), EncodeCredential("anonymous", "UserID"));
    // The encoded form must differ from the plain text for this input, not just match
    // EncodeCredential.
    EXPECT_NE(Get("UserID"), "anonymous");
    EXPECT_EQ(Get("Password"), EncodeCredential("Duvodo@", "Password"));
    // Save writes no TimeOut key for this task.
    EXPECT_EQ(Get("TimeOut"), "<absent>");
    CFtpTaskRecord loaded;
    loaded.m_taskName = m_name;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.m_userId, "anonymous");
    EXPECT_EQ(loaded.m_password, "Duvodo@");

    // Clearing the login and saving again removes UserID and Password instead of storing empty
    // strings, while the other keys stay.
    loaded.m_userId.clear();
    loaded.m_password.clear();
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(Get("UserID"), "<absent>");
    EXPECT_EQ(Get("Password"), "<absent>");
    EXPECT_EQ(Get("URL"), "ftp://127.0.0.1/a.bin");
}

// CurrentAction is set to "2" before Load. Save removes it only when m_url differs from the
// m_loadedUrl captured at load; an untouched URL leaves it in place.
TEST_F(FtpTaskRecord, ChangingTheUrlEndsTheTroubleStateAndKeepingItDoesNot) {
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "same");
        PutComplete();
        Put("CurrentAction", "2");
        CFtpTaskRecord record;
        record.m_taskName = m_name;
        ASSERT_TRUE(record.Load());
        if (change) {
            record.m_url = "ftp://ftp.example.test/other.zip";
        }
        ASSERT_TRUE(record.Save());
        EXPECT_EQ(Get("CurrentAction"), change ? "<absent>" : "2");
    }
}

}  // namespace
