/*
 * Checks that CHttpTaskRecord loads and saves one named task's keys in a profile file in the
 * program directory. The fixture writes raw keys through the platform profile functions. It then
 * has a record Load or Save, and compares either the record's fields or the stored strings.
 * Credentials are stored through EncodeCredential, which takes the key name as a second argument,
 * and Load must reverse that encoding. Each test gets its own temporary program directory through
 * m_isolation, so keys written by one test never reach another.
 */
#include "checks/http/HttpTaskRecord.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The record reads and writes beside the running program: the fixture's program directory.
class HttpTaskRecord : public ::testing::Test {
protected:
    static std::string Path() { return GetAppDirectory() + "korvanet.kvd"; }
    void Put(const char* key, const std::string& value) {
        // A fatal assertion inside a helper only returns from the helper, so the calling test
        // keeps running after a failed write.
        ASSERT_TRUE(platform::WriteProfileString(Path(), m_name, key, value));
    }
    std::string Get(const char* key) const {
        // The "<absent>" default lets a test tell a key that was never written apart from one
        // stored as an empty string.
        return platform::ReadProfileString(Path(), m_name, key, "<absent>");
    }
    // Writes the same nine keys that MissingOrEmptyRequiredKeyFailsTheLoad removes one at a time.
    // UsePOST is "0", so PostOption is left out.
    void PutComplete() {
        Put("EnableTask", "1");
        Put("Server", "www.example.test");
        Put("Interval", "5");
        Put("Port", "8080");
        Put("RetryCount", "2");
        Put("TimeOut", "45");
        Put("TroubleAction", "30");
        Put("URL", "http://www.example.test:8080/index.html");
        Put("UsePOST", "0");
    }
    CHttpTaskRecord Loaded() {
        CHttpTaskRecord record;
        record.m_taskName = m_name;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(record.Load());
        return record;
    }

    testing_support::TempProgramDir m_isolation{};
    std::string m_name = "web task";
};

TEST_F(HttpTaskRecord, LoadsEveryKeyAndUndoesTheScrambling) {
    PutComplete();
    // Overrides the "0" from PutComplete, so that Load also reads PostOption.
    Put("UsePOST", "1");
    Put("PostOption", "a=1&b=2");
    Put("UserID", EncodeCredential("operator", "UserID"));
    Put("Password", EncodeCredential("pa ss", "Password"));
    Put("OtherAccount", "a@example.test");
    const CHttpTaskRecord record = Loaded();
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "www.example.test");
    EXPECT_EQ(record.m_interval, 5);
    EXPECT_EQ(record.m_port, 8080);
    EXPECT_EQ(record.m_retryCount, 2);
    EXPECT_EQ(record.m_timeOut, 45);
    EXPECT_EQ(record.m_troubleAction, 30);
    EXPECT_EQ(record.m_url, "http://www.example.test:8080/index.html");
    // Load keeps a copy of the URL it read; Save later compares against it, as
    // OnlyAChangedUrlEndsTheTroubleState shows.
    EXPECT_EQ(record.m_loadedUrl, record.m_url);
    EXPECT_EQ(record.m_usePost, 1);
    EXPECT_EQ(record.m_postOption, "a=1&b=2");
    EXPECT_EQ(record.m_userId, "operator");
    EXPECT_EQ(record.m_password, "pa ss");
    EXPECT_EQ(record.m_otherAccount, "a@example.test");
    EXPECT_EQ(record.m_checkResult, 3);
}

TEST_F(HttpTaskRecord, PostOptionIsReadOnlyWithPost) {
    PutComplete();
    Put("PostOption", "left=over");
    // With UsePOST at 0, a stored PostOption is ignored and the field stays empty.
    EXPECT_EQ(Loaded().m_postOption, "");
}

TEST_F(HttpTaskRecord, MissingOrEmptyRequiredKeyFailsTheLoad) {
    for (const char* key : {"EnableTask", "Server", "Interval", "Port", "RetryCount", "TimeOut",
                            "TroubleAction", "URL", "UsePOST"}) {
        // Each key is tried twice, once deleted and once stored empty, and both must fail.
        // PutComplete restores every key before each try.
        for (bool empty : {false, true}) {
            SCOPED_TRACE(std::string(key) + (empty ? " empty" : " missing"));
            PutComplete();
            if (empty) {
                Put(key, "");
            } else {
                ASSERT_TRUE(platform::DeleteProfileKey(Path(), m_name, key));
            }
            CHttpTaskRecord record;
            record.m_taskName = m_name;
            EXPECT_FALSE(record.Load());
        }
    }
    CHttpTaskRecord unnamed;
    // A record with no task name cannot load even though the file holds a complete task.
    EXPECT_FALSE(unnamed.Load());
}

TEST_F(HttpTaskRecord, SaveWritesTheCategoryKeysAndDropsEmptyOnes) {
    CHttpTaskRecord record;
    record.m_taskName = m_name;
    record.m_enableTask = 1;
    record.m_server = "h";
    record.m_port = 443;
    record.m_url = "https://h/";
    record.m_usePost = 0;
    record.m_postOption = "kept=in-memory-only";
    record.m_userId = "u";
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Get("Category"), "3");
    EXPECT_EQ(Get("URL"), "https://h/");
    EXPECT_EQ(Get("Port"), "443");
    // TimeOut was never set, yet Save writes 30. PostOption stays unwritten while UsePOST is 0,
    // even though the field holds text.
    EXPECT_EQ(Get("TimeOut"), "30");
    EXPECT_EQ(Get("UsePOST"), "0");
    EXPECT_EQ(Get("PostOption"), "<absent>");
    EXPECT_EQ(Get("UserID"), EncodeCredential("u", "UserID"));
    EXPECT_EQ(Get("Password"), "<absent>");
    EXPECT_EQ(Get("OtherAccount"), "<absent>");

    record.m_usePost = 1;
    record.m_postOption = "";
    ASSERT_TRUE(record.Save());
    // An empty PostOption is not written even with POST on.
    EXPECT_EQ(Get("PostOption"), "<absent>");
    record.m_postOption = "a=b";
    record.m_userId = "";
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Get("PostOption"), "a=b");
    // UserID held the encoded "u" after the first Save, so Save removes a key whose value became
    // empty rather than only skipping it.
    EXPECT_EQ(Get("UserID"), "<absent>");
    EXPECT_EQ(Loaded().m_postOption, "a=b");
}

TEST_F(HttpTaskRecord, OnlyAChangedUrlEndsTheTroubleState) {
    PutComplete();
    Put("CurrentAction", "2");
    CHttpTaskRecord record = Loaded();
    record.m_userId = "someone";
    ASSERT_TRUE(record.Save());
    // A changed user ID leaves CurrentAction in place; only a URL differing from the loaded one
    // clears it.
    EXPECT_EQ(Get("CurrentAction"), "2");
    record.m_url = "http://www.example.test:8080/other.html";
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(Get("CurrentAction"), "<absent>");

    // A new task never touches it.
    Put("CurrentAction", "2");
    // This record was never loaded, and its Save keeps CurrentAction although its URL differs from
    // the stored one.
    CHttpTaskRecord fresh;
    fresh.m_taskName = m_name;
    fresh.m_url = "http://else/";
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(Get("CurrentAction"), "2");
}

}  // namespace
