// The real kvsmtp program in a program directory of its own, and the console's bound on it.

#include "common/credential.h"
#include "common/registry_access.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::AiosmtpdServer;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;

class SmtpModule : public ::testing::Test {
protected:
    void AddTask(const std::string& name, std::uint16_t port, int retries = 0,
                 const std::string& password = "") {
        std::vector<std::pair<std::string, std::string>> keys = {
            {"EnableTask", "1"},     {"Category", "5"},
            {"Server", "127.0.0.1"}, {"Port", std::to_string(port)},
            {"Interval", "3"},       {"RetryCount", std::to_string(retries)},
            {"TroubleAction", "14"}};
        if (!password.empty()) {
            keys.insert(keys.end(),
                        {{"UseSmtpAuth", "1"},
                         {"Account", EncodeCredential(AiosmtpdServer::kUser, "Account")},
                         {"Password", EncodeCredential(password, "Password")}});
        }
        testing_support::PutSection(m_dir.DataFile(), name, keys);
    }
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvsmtp", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }
    // Runs the task as the console does, under the console's bound for it; true when the module
    // ended by itself. took gets the run's length.
    bool RunUnderConsoleBound(const std::string& name, std::uint32_t* took) {
        CTaskRecord record;
        record.m_taskName = name;
        record.m_category = 5;
        record.m_retryCount = 0;
        std::string text;
        ModuleRunEnd end = ModuleRunEnd::StartFailed;
        const std::uint32_t start = platform::TickCount();
        const bool done = RunAndWait({m_dir.ProgramPath("kvsmtp"), "/TaskName(" + name + ")"},
                                     MaxRunDurationMs(record), {}, &text, &end);
        *took = platform::TickCount() - start;
        EXPECT_LT(*took, MaxRunDurationMs(record));
        return done && end == ModuleRunEnd::Done;
    }

    testing_support::TempProgramDir m_dir{"kvsmtp"};
};

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

TEST_F(SmtpModule, SwitchesGiveTheirExitCodesAndARunLogsIn) {
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
    AddTask("mail 1", server.port(), 0, AiosmtpdServer::kPassword);
    const ExitCase cases[] = {
        {"no arguments", {}, -10},
        {"empty task name", {"/TaskName()"}, -10},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"edit of a missing task", {"/EditTaskName(nothing)"}, -9},
        {"task run", {"/TaskName(mail 1)"}, 0},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.args), row.exitCode);
    }
    EXPECT_EQ(Result("mail 1", "CheckResult"), "1");
    EXPECT_TRUE(std::regex_match(Result("mail 1", "ReusltDescription"),
                                 std::regex("Smtp Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No \\d+ : Connect Time \\d+ms")))
        << Result("mail 1", "ReusltDescription");
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"EHLO", "AUTH", "RSET", "QUIT"}));
}

TEST_F(SmtpModule, InstallRegistersTheSmtpCategory) {
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 1u);
    EXPECT_EQ(ReadRegDword("CategoryID0", 0), 5u);
    EXPECT_EQ(ReadRegString("CategoryName0", ""), "SMTP");
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvsmtp");
    EXPECT_EQ(ReadRegString("ModuleVersion0", ""), "Smtp Korvane Version 1.0");
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 0u);
}

// A server that accepts and never says a word: the run ends at the conversation limit and the
// pause after it, by itself, inside the console's bound.
TEST_F(SmtpModule, SilentServerEndsTheRunAtTheConversationLimitInsideTheConsoleBound) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{testing_support::Hold()}}));
    AddTask("silent", server.port());
    std::uint32_t took = 0;
    EXPECT_TRUE(RunUnderConsoleBound("silent", &took));
    EXPECT_EQ(Result("silent", "CheckResult"), "0");
    EXPECT_EQ(Result("silent", "ReusltDescription"),
              "Smtp Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
                  std::to_string(server.port()) + " : ホストからの応答がありません。");
    EXPECT_GE(took, 30'000u + 5'000u);
    EXPECT_LT(took, 30'000u + 5'000u + 5'000u);
}

// A server that greets and then never answers EHLO: its silence spends the conversation, and
// the run says so rather than that HELO could not be sent.
TEST_F(SmtpModule, ServerSilentAfterEhloIsReportedAsNotAnswering) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), testing_support::Hold()}}));
    AddTask("mute", server.port());
    EXPECT_EQ(Run({"/TaskName(mute)"}), 0);
    EXPECT_EQ(Result("mute", "CheckResult"), "0");
    EXPECT_EQ(Result("mute", "ReusltDescription"),
              "Smtp Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
                  std::to_string(server.port()) + " : ホストからの応答がありません。");
    server.Stop();
    EXPECT_EQ(server.Received().find("HELO"), std::string::npos) << server.Received();
}

// A healthy server slow to the edge of the conversation limit: the longest legitimate answered
// run, which the console must not kill.
TEST_F(SmtpModule, SlowButHealthyServerIsNotKilledByTheConsoleBound) {
    ScriptedLineServer server;
    // 20 bytes 1.3 s apart: the greeting is complete after about 26 s.
    ASSERT_TRUE(server.Start(
        {{testing_support::Trickle("220 slow but healthy\r\n", 1300), ReadLine(), Say("250 ok\r\n"),
          ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
    AddTask("slow", server.port());
    std::uint32_t took = 0;
    EXPECT_TRUE(RunUnderConsoleBound("slow", &took));
    EXPECT_EQ(Result("slow", "CheckResult"), "1") << Result("slow", "ReusltDescription");
    EXPECT_GE(took, 25'000u);
}

}  // namespace
