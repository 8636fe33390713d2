// What the SMTP and POP3 checks and task records share, run for each: attempts, pauses, the
// result lines, the stop test and the task section.

#include "checks/pop3/Pop3Check.h"
#include "checks/pop3/Pop3TaskRecord.h"
#include "checks/smtp/SmtpCheck.h"
#include "checks/smtp/SmtpTaskRecord.h"
#include "common/app_directory.h"
#include "common/credential.h"
#include "common/object_names.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/profile.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::Hold;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using testing_support::ScriptStep;
using Script = std::vector<ScriptStep>;

// SMTP traits for the shared check tests: the word that opens each result line, the category
// written to the task section, the default port, a reply prefix the check treats as a refusal, and
// the server scripts.
struct SmtpKind {
    using Record = CSmtpTaskRecord;
    using Check = CSmtpCheck;
    static constexpr const char* kWord = "Smtp";
    static constexpr int kCategory = 5;
    static constexpr int kDefaultPort = 25;
    static constexpr const char* kRefusal = "554";
    // A greeting, then three replies, each given only after one line has been read from the check.
    static Script Healthy() {
        return {Say("220 hi\r\n"),    ReadLine(), Say("250 ok\r\n"), ReadLine(),
                Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")};
    }
    // Only one line and then nothing more; the tests pass either "421 busy" or a line that starts
    // with kRefusal, and both count as a failed attempt.
    static Script Refusing(const std::string& line) { return {Say(line)}; }
    // SMTP must also tick UseSmtpAuth, or the credentials are never used, as the module test's
    // last row shows.
    static void SetLogin(Record& record, const std::string& account, const std::string& password) {
        record.m_useSmtpAuth = 1;
        record.m_account = account;
        record.m_password = password;
    }
};

struct Pop3Kind {
    using Record = CPop3TaskRecord;
    using Check = CPop3Check;
    static constexpr const char* kWord = "Pop3";
    static constexpr int kCategory = 6;
    static constexpr int kDefaultPort = 110;
    static constexpr const char* kRefusal = "-ERR";
    // A greeting and four replies, one of them a multi-line reply closed by a line holding only a
    // dot.
    static Script Healthy() {
        return {Say("+OK ready\r\n"), ReadLine(),     Say("+OK\r\n"),
                ReadLine(),           Say("+OK\r\n"), ReadLine(),
                Say("+OK\r\n.\r\n"),  ReadLine(),     Say("+OK bye\r\n")};
    }
    static Script Refusing(const std::string& line) { return {Say(line)}; }
    // POP3 always uses its credentials, so there is no switch to set.
    static void SetLogin(Record& record, const std::string& account, const std::string& password) {
        record.m_account = account;
        record.m_password = password;
    }
};

template <class Kind>
class MailCheck : public ::testing::Test {
protected:
    // Runs the check with pauses recorded instead of slept; onPause runs at each pause.
    void Run(std::function<void(int pauseIndex)> onPause = {}, std::uint32_t conversationMs = 0) {
        // A fresh check for every Run, so no state is carried from an earlier row.
        typename Kind::Check check;
        // Zero keeps the check's own conversation limit.
        if (conversationMs != 0) {
            check.SetConversationMs(conversationMs);
        }
        // Pauses are recorded instead of slept, so retries cost no time; onPause gets the number
        // of pauses so far, so the first pause passes 1.
        check.SetSleeper([&](std::uint32_t ms) {
            m_pauses.push_back(ms);
            if (onPause) {
                onPause(static_cast<int>(m_pauses.size()));
            }
        });
        // The outcome comes back in m_record.m_checkResult and m_record.m_resultText.
        check.RunCheck(m_record);
    }
    void Target(const ScriptedLineServer& server) {
        m_record.m_server = "127.0.0.1";
        m_record.m_port = server.port();
    }
    std::string Word() const { return Kind::kWord; }
    std::string Port() const { return std::to_string(m_record.m_port); }

    // Declared before the record, so it is constructed before it and destroyed after it.
    testing_support::TempProgramDir m_isolation{};
    typename Kind::Record m_record;
    // One entry per pause, in milliseconds and in order; row loops must clear it themselves.
    std::vector<std::uint32_t> m_pauses;
};

using Kinds = ::testing::Types<SmtpKind, Pop3Kind>;
TYPED_TEST_SUITE(MailCheck, Kinds);

// The result text written when a stop is seen, together with check result 3.
const char kCancelText[] = "ユーザーキャンセルで終了しました。結果はありません。";

// A name is shown together with the address it resolved to, in brackets; success on the first
// attempt gives result 1 and no pause.
TYPED_TEST(MailCheck, HealthyServerByNameShowsTheNameWithItsAddress) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({TypeParam::Healthy()}));
    this->m_record.m_server = "localhost";
    this->m_record.m_port = server.port();
    this->m_record.m_retryCount = 2;
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 1);
    EXPECT_TRUE(std::regex_match(this->m_record.m_resultText,
                                 std::regex(this->Word() +
                                            " Checking Successful : Server localhost "
                                            "\\[127\\.0\\.0\\.1\\] : Port No " +
                                            this->Port() + " : Connect Time \\d+ms")))
        << this->m_record.m_resultText;
    EXPECT_TRUE(this->m_pauses.empty());
}

// One refusal gives 2 attempts and result 1; two refusals give 3 attempts and result 2; every
// refusal is followed by one 5000 ms pause, and the success by none.
TYPED_TEST(MailCheck, LaterSuccessCountsEveryAttemptAndWarnsFromTheThird) {
    struct Row {
        const char* name;
        int refusals;
        int result;
    } const rows[] = {{"second attempt is a success", 1, 1}, {"third is a warning", 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One script per connection in order, so the refusals come first and the healthy
        // conversation last.
        std::vector<Script> scripts(row.refusals, TypeParam::Refusing("421 busy\r\n"));
        scripts.push_back(TypeParam::Healthy());
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start(scripts));
        this->Target(server);
        // Five retries allow more attempts than any row needs, so the count shown comes from the
        // success and not from the limit.
        this->m_record.m_retryCount = 5;
        this->m_pauses.clear();
        this->Run();
        EXPECT_EQ(this->m_record.m_checkResult, row.result);
        EXPECT_TRUE(std::regex_match(this->m_record.m_resultText,
                                     std::regex(this->Word() + " Checking Succeeded with " +
                                                std::to_string(row.refusals + 1) +
                                                " times : Server 127\\.0\\.0\\.1 : " + "Port No " +
                                                this->Port() + " : Connect Time \\d+ms")))
            << this->m_record.m_resultText;
        EXPECT_EQ(this->m_pauses, std::vector<std::uint32_t>(row.refusals, 5000));
    }
}

// With retryCount 2 there are 3 attempts, and each one, the last included, is followed by a 5000
// ms pause, so 3 pauses in all.
TYPED_TEST(MailCheck, RefusedConnectionIsTriedEveryTimeWithAPauseAfterEach) {
    this->m_record.m_server = "127.0.0.1";
    // Nothing listens on this port, so every connection attempt is refused.
    this->m_record.m_port = testing_support::FreeLoopbackPort();
    this->m_record.m_retryCount = 2;
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText,
              this->Word() + " Checking Faild with 3 times : Server 127.0.0.1 : Port No " +
                  this->Port() + " : ホストに接続できません。");
    EXPECT_EQ(this->m_pauses, (std::vector<std::uint32_t>{5000, 5000, 5000}));
}

// Expected trace: each CP932 pair comes out as its UTF-8 form, and TAB, VT and ESC each become one
// space, so "\x0B\x1B now" ends as three spaces before "now"; the CR LF is dropped.
TYPED_TEST(MailCheck, ServerTextInTheResultIsOneLineOfUtf8) {
    ScriptedLineServer server;
    // A CP932 reply with a TAB, a vertical tab and an escape in it.
    ASSERT_TRUE(server.Start({TypeParam::Refusing(std::string(TypeParam::kRefusal) +
                                                  " busy\t\x82\xA0\x0B\x1B now\r\n")}));
    this->Target(server);
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText,
              this->Word() + " Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
                  this->Port() + " : " + TypeParam::kRefusal + " busy \xE3\x81\x82   now");
}

// A lookup failure ends the check at once with no attempt counted and no pause, whatever the retry
// count.
TYPED_TEST(MailCheck, UnknownHostEndsAfterOneLookupWithoutPause) {
    this->m_record.m_server = "no-such-host.invalid";
    this->m_record.m_retryCount = 3;
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText, "Unknown host no-such-host.invalid.");
    EXPECT_TRUE(this->m_pauses.empty());
}

// Holding the stop lock before Run gives result 3 and the cancel text without opening any
// connection.
TYPED_TEST(MailCheck, StopBeforeTheFirstAttemptMakesNoConnection) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({TypeParam::Healthy()}));
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    ASSERT_TRUE(stop.TryAcquire());
    this->Target(server);
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 3);
    EXPECT_EQ(this->m_record.m_resultText, kCancelText);
    // Stopping the server first makes the connection count final.
    server.Stop();
    EXPECT_EQ(server.connections(), 0);
}

// The lock is opened but not held, so the first attempt runs and fails; the first pause then takes
// the lock, and the next attempt sees the stop, so the cancel replaces the failure and only one
// pause is recorded.
TYPED_TEST(MailCheck, StopBeforeALaterAttemptCancelsDespiteTheEarlierFailure) {
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    this->m_record.m_server = "127.0.0.1";
    this->m_record.m_port = testing_support::FreeLoopbackPort();
    this->m_record.m_retryCount = 5;
    this->Run([&](int) { stop.TryAcquire(); });
    EXPECT_EQ(this->m_record.m_checkResult, 3);
    EXPECT_EQ(this->m_record.m_resultText, kCancelText);
    EXPECT_EQ(this->m_pauses.size(), 1u);
}

// A CR, LF or NUL in either credential is refused before any connection: result 0, no pause and no
// bytes received.
TYPED_TEST(MailCheck, LoginHoldingALineBreakOrNulIsRefusedBeforeAnyConnection) {
    struct Row {
        const char* name;
        std::string account;
        std::string password;
    };
    // The NUL rows give explicit lengths, because a std::string built from a plain literal would
    // stop at the NUL.
    const Row rows[] = {
        {"CR in the account", "box\rQUIT", "secret"},
        {"LF in the account", "box\nQUIT", "secret"},
        {"NUL in the account", std::string("box\0x", 5), "secret"},
        {"CR in the password", "box", "se\rcret"},
        {"LF in the password", "box", "se\ncret"},
        {"NUL in the password", "box", std::string("se\0cret", 7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLineServer server;
        // Two healthy scripts are ready, so a check that wrongly connected would succeed and the
        // test would see it.
        ASSERT_TRUE(server.Start({TypeParam::Healthy(), TypeParam::Healthy()}));
        this->Target(server);
        this->m_record.m_retryCount = 1;
        // Preset to something other than 0, so the expected 0 proves the check wrote the result.
        this->m_record.m_checkResult = 3;
        TypeParam::SetLogin(this->m_record, row.account, row.password);
        this->m_pauses.clear();
        this->Run();
        EXPECT_EQ(this->m_record.m_checkResult, 0);
        EXPECT_EQ(this->m_record.m_resultText,
                  this->Word() + " Checking Faild : " + kUnsendableCredentialText);
        EXPECT_TRUE(this->m_pauses.empty());
        server.Stop();
        EXPECT_EQ(server.connections(), 0);
        EXPECT_EQ(server.Received(), "");
    }
}

TYPED_TEST(MailCheck, PortOutsideTheTcpRangeFailsWithoutConnecting) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({TypeParam::Healthy()}));
    this->Target(server);
    // Would wrap to the server's port if cut to 16 bits.
    this->m_record.m_port = server.port() + 65536;
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText,
              this->Word() + " Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
                  this->Port() + " : ホストに接続できません。");
    server.Stop();
    EXPECT_EQ(server.connections(), 0);
}

// With retryCount -1 there is no attempt: the line shows 0 times, the name without a bracketed
// address, the default port, and nothing after the last colon.
TYPED_TEST(MailCheck, NoAttemptAtAllIsAFailureWithoutBrackets) {
    this->m_record.m_server = "localhost";
    this->m_record.m_retryCount = -1;
    this->Run();
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText,
              this->Word() + " Checking Faild with 0 times : Server localhost : Port No " +
                  std::to_string(TypeParam::kDefaultPort) + " : ");
}

TYPED_TEST(MailCheck, SilentServerEndsEachAttemptAtTheConversationLimit) {
    ScriptedLineServer server;
    // Hold keeps each connection open without replying; with retryCount 1 there are two attempts,
    // one script for each.
    ASSERT_TRUE(server.Start({{Hold()}, {Hold()}}));
    this->Target(server);
    this->m_record.m_retryCount = 1;
    constexpr std::uint32_t kLimitMs = 300;
    const std::uint32_t start = platform::TickCount();
    this->Run({}, kLimitMs);
    // The unsigned subtraction still gives the right elapsed time if the tick count wraps between
    // the two reads.
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(this->m_record.m_checkResult, 0);
    EXPECT_EQ(this->m_record.m_resultText,
              this->Word() + " Checking Faild with 2 times : Server 127.0.0.1 : Port No " +
                  this->Port() + " : ホストからの応答がありません。");
    // Two attempts of the limit each (pauses are recorded, not slept), plus a margin.
    EXPECT_LT(took, 2 * kLimitMs + 3000);
}

// The task sections of both categories.
template <class Kind>
class MailTaskRecord : public ::testing::Test {
protected:
    // The data file that the task sections live in.
    static std::string Path() { return GetAppDirectory() + "korvanet.kvd"; }
    void Put(const char* key, const std::string& value) {
        ASSERT_TRUE(platform::WriteProfileString(Path(), m_name, key, value));
    }
    std::string Get(const char* key) const {
        // The fallback value tells a missing key apart from an empty one.
        return platform::ReadProfileString(Path(), m_name, key, "<absent>");
    }
    // Every key that Load requires, without Account or Password.
    void PutComplete() {
        Put("EnableTask", "1");
        Put("Category", std::to_string(Kind::kCategory));
        Put("Server", "mail.example.test");
        Put("Interval", "5");
        Put("Port", "2525");
        Put("RetryCount", "4");
        Put("TroubleAction", "30");
    }
    // Only the section name is set; Load fills in the rest.
    typename Kind::Record Record() const {
        typename Kind::Record record;
        record.m_taskName = m_name;
        return record;
    }

    testing_support::TempProgramDir m_isolation{};
    std::string m_name = "mail task";
};

TYPED_TEST_SUITE(MailTaskRecord, Kinds);

// OtherAccount is loaded as written, an absent OtherAlarm loads as empty, the server is also kept
// as m_loadedServer, and a loaded record has check result 3.
TYPED_TEST(MailTaskRecord, LoadsEveryKeyAndUndoesTheScrambling) {
    this->PutComplete();
    this->Put("OtherAccount", "ops@example.test");
    this->Put("Account", EncodeCredential("tim", "Account"));
    this->Put("Password", EncodeCredential("pa ss", "Password"));
    auto record = this->Record();
    ASSERT_TRUE(record.Load());
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "mail.example.test");
    EXPECT_EQ(record.m_loadedServer, "mail.example.test");
    EXPECT_EQ(record.m_interval, 5);
    EXPECT_EQ(record.m_port, 2525);
    EXPECT_EQ(record.m_retryCount, 4);
    EXPECT_EQ(record.m_troubleAction, 30);
    EXPECT_EQ(record.m_otherAccount, "ops@example.test");
    EXPECT_EQ(record.m_otherAlarm, "");
    EXPECT_EQ(record.m_account, "tim");
    EXPECT_EQ(record.m_password, "pa ss");
    EXPECT_EQ(record.m_checkResult, 3);
}

// Each required key is tried both empty and deleted; PutComplete runs every time, so only one key
// is wrong per try.
TYPED_TEST(MailTaskRecord, MissingOrEmptyRequiredKeyFailsButMissingCredentialsLoad) {
    for (const char* key :
         {"EnableTask", "Server", "Interval", "Port", "RetryCount", "TroubleAction"}) {
        SCOPED_TRACE(key);
        for (const char* emptied : {"", "<delete>"}) {
            this->PutComplete();
            if (std::string(emptied) == "<delete>") {
                ASSERT_TRUE(platform::DeleteProfileKey(this->Path(), this->m_name, key));
            } else {
                this->Put(key, emptied);
            }
            auto record = this->Record();
            EXPECT_FALSE(record.Load());
        }
    }
    // Without credential keys Load succeeds with both credentials empty.
    this->PutComplete();
    auto record = this->Record();
    EXPECT_TRUE(record.Load());
    EXPECT_EQ(record.m_account, "");
    EXPECT_EQ(record.m_password, "");
    // An empty task name fails to load even though the section is complete.
    auto unnamed = this->Record();
    unnamed.m_taskName.clear();
    EXPECT_FALSE(unnamed.Load());
}

// A saved record gets its category and default port written, and its credentials stored encoded
// and never as plain text; an empty OtherAccount is not written.
TYPED_TEST(MailTaskRecord, SaveScramblesTheCredentialsAndDeletesEmptyOnes) {
    auto record = this->Record();
    record.m_enableTask = 1;
    record.m_server = "mail.example.test";
    record.m_account = "tim";
    record.m_password = "secret";
    ASSERT_TRUE(record.Save());
    EXPECT_EQ(this->Get("Category"), std::to_string(TypeParam::kCategory));
    EXPECT_EQ(this->Get("Port"), std::to_string(TypeParam::kDefaultPort));
    EXPECT_EQ(this->Get("Account"), EncodeCredential("tim", "Account"));
    EXPECT_EQ(this->Get("Password"), EncodeCredential("secret", "Password"));
    EXPECT_NE(this->Get("Password"), "secret");
    EXPECT_EQ(this->Get("OtherAccount"), "<absent>");
    auto loaded = this->Record();
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.m_account, "tim");
    EXPECT_EQ(loaded.m_password, "secret");
    // Saving with empty credentials deletes both keys instead of writing empty values.
    loaded.m_account.clear();
    loaded.m_password.clear();
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(this->Get("Account"), "<absent>");
    EXPECT_EQ(this->Get("Password"), "<absent>");
}

// CurrentAction is deleted only when a loaded record is saved with a different server; a record
// that never loaded leaves it in place.
TYPED_TEST(MailTaskRecord, OnlyAChangedServerEndsTheTroubleState) {
    struct Row {
        const char* name;
        bool load;
        const char* server;
        const char* currentAction;
    } const rows[] = {{"same server keeps it", true, "mail.example.test", "2"},
                      {"changed server deletes it", true, "other.example.test", "<absent>"},
                      {"a new task never touches it", false, "other.example.test", "2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->PutComplete();
        this->Put("CurrentAction", "2");
        auto record = this->Record();
        if (row.load) {
            ASSERT_TRUE(record.Load());
        }
        record.m_server = row.server;
        ASSERT_TRUE(record.Save());
        EXPECT_EQ(this->Get("CurrentAction"), row.currentAction);
    }
}

}  // namespace
