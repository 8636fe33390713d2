// The real kvpop3 program in a program directory of its own.

#include "common/credential.h"
#include "common/registry_access.h"
#include "platform/profile.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::DovecotServer;

// Every test runs a fresh kvpop3 against its own data file; results are read back from that file.
class Pop3Module : public ::testing::Test {
protected:
    // Account and Password are written only in encoded form by EncodeCredential, which takes the
    // key name as its second argument. RetryCount 0 means a single attempt, which the "with 1
    // times" text below confirms. Unlike the ping tasks, no TimeOut key is written.
    void AddTask(const std::string& name, std::uint16_t port, const std::string& account,
                 const std::string& password) {
        testing_support::PutSection(m_dir.DataFile(), name,
                                    {{"EnableTask", "1"},
                                     {"Category", "6"},
                                     {"Server", "127.0.0.1"},
                                     {"Port", std::to_string(port)},
                                     {"Interval", "3"},
                                     {"RetryCount", "0"},
                                     {"TroubleAction", "14"},
                                     {"Account", EncodeCredential(account, "Account")},
                                     {"Password", EncodeCredential(password, "Password")}});
    }
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    // A signal counts as a failure. In that case the returned code is the signal number rather
    // than an exit code.
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvpop3", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }

    testing_support::TempProgramDir m_dir{"kvpop3"};
};

// The dovecot server belongs to this test alone. "good" and "bad" use the same mailbox and differ
// only in the password.
TEST_F(Pop3Module, SwitchesGiveTheirExitCodesAndRunsLogInOrReportTheRefusal) {
    DovecotServer server;
    std::string error;
    ASSERT_TRUE(server.Start(true, "", &error)) << error;
    ASSERT_TRUE(server.AddUser("box", "secret", 2));
    AddTask("good", server.port(), "box", "secret");
    AddTask("bad", server.port(), "box", "wrong");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {"no arguments", {}, -10},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"good task", {"/TaskName(good)"}, 0},
        {"refused task is a failed check, not a failed program", {"/TaskName(bad)"}, 0},
    };
    // The rows run in order against one data file. The two task rows each write only their own
    // section.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.args), row.exitCode);
    }
    EXPECT_EQ(Result("good", "CheckResult"), "1");
    EXPECT_TRUE(std::regex_match(Result("good", "ReusltDescription"),
                                 std::regex("Pop3 Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No \\d+ : Connect Time \\d+ms")));
    // The refused task exits with 0 but records CheckResult 0. The server's "-ERR" reply is
    // carried into the description.
    EXPECT_EQ(Result("bad", "CheckResult"), "0");
    EXPECT_EQ(Result("bad", "ReusltDescription")
                  .rfind("Pop3 Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
                             std::to_string(server.port()) + " : -ERR ",
                         0),
              0u)
        << Result("bad", "ReusltDescription");
}

// /s keeps the install silent. The module registers category 6 under the name POP3.
TEST_F(Pop3Module, InstallRegistersThePop3Category) {
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryID0", 0), 6u);
    EXPECT_EQ(ReadRegString("CategoryName0", ""), "POP3");
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvpop3");
    EXPECT_EQ(ReadRegString("ModuleVersion0", ""), "Pop3 Korvane Version 1.0");
}

}  // namespace
