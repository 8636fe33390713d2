// The check in-process against pyftpdlib: results, texts, attempts and pauses, the commands the
// server saw and the transfer file.

#include "checks/ftp/FtpCheck.h"
#include "checks/ftp/FtpTaskRecord.h"
#include "common/credential.h"
#include "common/md5.h"
#include "common/object_names.h"
#include "platform/named.h"
#include "tests/support/ftp_server.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::FtpTestServer;
using testing_support::ReadFile;
using Strings = std::vector<std::string>;

// Builds a payload that a text-mode or NUL-terminated copy would change: mixed CR and LF endings,
// NULs, every byte value from 0 to 255, a long run of zeros and a CRLF near the end, 20 + 256 +
// 70000 + 5 = 70281 bytes in all.
std::string BinaryContent() {
    // The explicit length keeps the embedded NULs; the 20th byte is the literal's own terminating
    // NUL, since the visible characters count 19.
    std::string content("first\r\nsecond\n\0\0\r\r\n", 20);
    for (int byte = 0; byte < 256; ++byte) {
        content += static_cast<char>(byte);
    }
    return content + std::string(70000, '\0') + "\r\nend";
}

// Each test fills m_record, runs a fresh CFtpCheck on it and reads m_checkResult and m_resultText
// back from the same record.
class FtpCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_record.m_taskName = "ftp";
        m_record.m_server = "127.0.0.1";
    }
    // URL and port come from the same server, so the port that Tail expects matches the one the
    // check reports.
    void Point(const FtpTestServer& server, const std::string& path) {
        m_record.m_url = server.Url(path);
        m_record.m_port = server.port();
    }
    // The sleeper stands in for the real retry pause: it records each requested length and calls
    // m_onPause with the number of pauses so far, 1 after the first, so a test can change the
    // server between attempts.
    void Run() {
        CFtpCheck check;
        check.SetSleeper([&](std::uint32_t ms) {
            m_pauses.push_back(ms);
            if (m_onPause) {
                m_onPause(m_pauses.size());
            }
        });
        check.RunCheck(m_record);
    }
    // For the task "ftp" this is the program directory followed by "work/ftp.flg".
    std::string TransferFile() const {
        return m_dir.path() + "work/" + m_record.m_taskName + ".flg";
    }
    // A regex fragment: the dots of the address are escaped and the connect time matches any
    // digits, so with port 2121 it reads " : Server 127\.0\.0\.1 : Port No 2121 : Connect Time
    // \d+ms".
    std::string Tail() const {
        return " : Server 127\\.0\\.0\\.1 : Port No " + std::to_string(m_record.m_port) +
               " : Connect Time \\d+ms";
    }

    testing_support::TempProgramDir m_dir{};
    CFtpTaskRecord m_record;
    // Pauses pile up across runs in one test; tests that loop clear them before each run.
    std::vector<std::uint32_t> m_pauses;
    std::function<void(std::size_t)> m_onPause;
};

// m_pauses is not cleared between the two modes, so the final check being empty in each pass shows
// that neither mode paused, even with two retries allowed.
TEST_F(FtpCheck, DownloadInBothModesSucceedsWithAByteExactTransferFile) {
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpTestServer server;
        ASSERT_TRUE(server.Start());
        server.PutFile("pub/data.bin", BinaryContent());
        Point(server, "/pub/data.bin");
        m_record.m_usePassive = passive ? 1 : 0;
        m_record.m_retryCount = 2;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1);
        EXPECT_TRUE(
            std::regex_match(m_record.m_resultText, std::regex("Ftp Check Successful" + Tail())))
            << m_record.m_resultText;
        EXPECT_EQ(ReadFile(TransferFile()), BinaryContent());
        // Exactly one data-channel command of the chosen mode shows that the mode setting reached
        // the session.
        EXPECT_EQ(server.Commands({passive ? "PASV" : "PORT"}).size(), 1u);
        EXPECT_EQ(server.Commands({"RETR"}), Strings{"RETR /pub/data.bin"});
        EXPECT_TRUE(m_pauses.empty());
    }
}

// The login folder is /home, yet the upload and delete must land beside the downloaded file under
// /pub/dir.
TEST_F(FtpCheck, UploadAndDeleteGoIntoTheDownloadsFolderWhateverTheLoginFolder) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start({"--login-folder", "/home"}));
    server.PutFile("home/.keep", "");
    server.PutFile("pub/dir/file.zip", BinaryContent());
    Point(server, "/pub/dir/file.zip");
    m_record.m_userId = FtpTestServer::kUser;
    m_record.m_password = FtpTestServer::kPassword;
    m_record.m_putTest = 1;
    m_record.m_delTest = 1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
    // The upload's name is the first 8 hex digits of the MD5 of the file's name, with ".txt".
    const std::string put = "/pub/dir/" + Md5Hex("file.zip").substr(0, 8) + ".txt";
    EXPECT_EQ(server.Commands({"USER", "RETR", "STOR", "DELE"}),
              (Strings{"USER kvuser", "RETR /pub/dir/file.zip", "STOR " + put, "DELE " + put}));
    EXPECT_FALSE(std::filesystem::exists(server.root() + put));
    // No home/pub folder exists, so the upload path was not resolved relative to the login folder.
    EXPECT_FALSE(std::filesystem::exists(server.root() + "home/pub"));
    EXPECT_EQ(ReadFile(TransferFile()), BinaryContent());
}

// A delete test alone sends neither STOR nor DELE.
TEST_F(FtpCheck, WithoutTheUploadTestTheDeleteFlagIsIgnored) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.bin", "abc");
    Point(server, "/a.bin");
    m_record.m_delTest = 1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_TRUE(server.Commands({"STOR", "DELE"}).empty());
}

// option is the server switch that refuses the command, prefix the expected start of the result
// text, and commands the exact RETR, STOR and DELE sequence the server should see.
struct RefusalCase {
    const char* name;
    const char* option;
    const char* prefix;
    Strings commands;
};

TEST_F(FtpCheck, RefusedUploadOrDeleteEndsTheRunAfterOneAttemptWithTheServersText) {
    const std::string put = "/" + Md5Hex("a.bin").substr(0, 8) + ".txt";
    const RefusalCase cases[] = {
        {"writes refused",
         "--no-write",
         "Ftp Checking Faild : ファイルの転送に失敗しました。 :",
         {"RETR /a.bin", "STOR " + put}},
        {"deletes refused",
         "--no-delete",
         "Ftp Checking Faild : ファイルの削除に失敗しました。 :",
         {"RETR /a.bin", "STOR " + put, "DELE " + put}},
    };
    for (const RefusalCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        ASSERT_TRUE(server.Start({row.option}));
        server.PutFile("a.bin", "abc");
        Point(server, "/a.bin");
        m_record.m_retryCount = 2;
        m_record.m_putTest = 1;
        m_record.m_delTest = 1;
        // m_pauses is cleared so that each case's "no pause" check covers only its own run,
        // despite two retries allowed.
        m_pauses.clear();
        Run();
        EXPECT_EQ(m_record.m_checkResult, 0);
        const std::string& text = m_record.m_resultText;
        // rfind with position 0 tests for a prefix only.
        ASSERT_EQ(text.rfind(row.prefix, 0), 0u) << text;
        // The server's refusal comes through, alone: not the library's name for the command.
        EXPECT_NE(text.find("550"), std::string::npos) << text;
        EXPECT_EQ(text, row.prefix + std::string("550 Not enough privileges."));
        // The writes case stops at STOR, with no DELE sent after the refused upload.
        EXPECT_EQ(server.Commands({"RETR", "STOR", "DELE"}), row.commands);
        EXPECT_TRUE(m_pauses.empty());
    }
}

TEST_F(FtpCheck, ServerRefusalTextBecomesOneLineOfValidText) {
    // A TAB, a byte that is no UTF-8, a CP932 pair and a terminal escape.
    const std::string reply = "550 no\tway\xff\x82\xa0\x1b[31m";
    // The reply goes to the server's command line as hex, two lowercase digits per byte with the
    // high nibble first, so a TAB becomes "09" and the byte 0xff becomes "ff".
    std::string hex;
    for (const char c : reply) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    FtpTestServer server;
    ASSERT_TRUE(server.Start({"--stor-reply", hex}));
    server.PutFile("a.bin", "abc");
    Point(server, "/a.bin");
    m_record.m_putTest = 1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    const std::string& text = m_record.m_resultText;
    ASSERT_EQ(text.rfind("Ftp Checking Faild : ファイルの転送に失敗しました。 :", 0), 0u) << text;
    // Read as CP932, as other peer text is; every control byte a blank.
    const std::string shown = " :550 no way?あ [31m";
    // Keeps substr from throwing when the text is shorter than the expected tail.
    ASSERT_GE(text.size(), shown.size());
    EXPECT_EQ(text.substr(text.size() - shown.size()), shown) << text;
}

struct LoginCase {
    const char* name;
    std::string user;
    std::string password;
};

// A CR or LF would end USER or PASS and send the rest of the text as a command of its own.
TEST_F(FtpCheck, LoginThatCannotBeSentIsRefusedBeforeAnyCommand) {
    // The NUL case gives its length, 19, because a plain literal would end the string at the NUL.
    const LoginCase cases[] = {
        {"user ending in a command", "bob\r\nDELE /important", FtpTestServer::kPassword},
        {"password ending in a command", FtpTestServer::kUser, "pw\r\nRMD /x"},
        {"both", "bob\r\nDELE /important", "pw\r\nRMD /x"},
        {"line feed alone", "bob\nDELE /important", ""},
        {"carriage return alone", FtpTestServer::kUser, "pw\rRMD /x"},
        {"NUL", std::string("bob\0DELE /important", 19), FtpTestServer::kPassword},
    };
    for (const LoginCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        ASSERT_TRUE(server.Start());
        server.PutFile("important", "keep");
        server.PutFile("x/.keep", "");
        server.PutFile("a.bin", "abc");
        Point(server, "/a.bin");
        m_record.m_userId = row.user;
        m_record.m_password = row.password;
        m_record.m_retryCount = 2;
        m_record.m_putTest = 1;
        m_record.m_delTest = 1;
        m_pauses.clear();
        Run();
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText,
                  std::string("Ftp Checking Faild : ") + kUnsendableCredentialText);
        // The refusal comes before the connection is used: the server logs no command at all, not
        // even USER, there is no retry pause, and the files that the injected commands name are
        // still there.
        EXPECT_EQ(server.Commands(), Strings{});
        EXPECT_TRUE(m_pauses.empty());
        EXPECT_TRUE(std::filesystem::exists(server.root() + "important"));
        EXPECT_TRUE(std::filesystem::exists(server.root() + "x"));
    }
}

struct LimitCase {
    const char* name;
    std::uint64_t maxBytes;
    bool reserveAboveFreeSpace;
    const char* reason;
};

// A server that sends more than the size limit, or a disk with less free space than the reserve:
// a retry would end the same way, so the run ends at once, saying why, without the partial file.
TEST_F(FtpCheck, DownloadPastTheSizeLimitOrTheFreeSpaceReserveEndsTheRunAtOnce) {
    // 1 << 20 = 1048576 bytes.
    constexpr std::uint64_t kMiB = 1u << 20;
    // Whole MiB, so the text shows it as such.
    const std::uint64_t aboveFree =
        ((std::filesystem::space(m_dir.path()).available / kMiB) + 1024) * kMiB;
    // The reserve case's reason is built inside the loop, because its number depends on the disk
    // at run time.
    const LimitCase cases[] = {
        {"size limit", kMiB, false, "ファイルが上限の 1 MiB を超えました。"},
        {"free-space reserve", 512 * kMiB, true, ""},
    };
    for (const LimitCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        // The flood of 64 MiB exceeds both the 1 MiB and the 512 MiB limits.
        ASSERT_TRUE(server.Start({"--flood", std::to_string(64 * kMiB)}));
        Point(server, "/big.bin");
        m_record.m_retryCount = 2;
        m_pauses.clear();
        // A check of its own rather than Run, because the limits must be set before RunCheck.
        CFtpCheck check;
        check.SetSleeper([&](std::uint32_t ms) { m_pauses.push_back(ms); });
        // A reserve of zero leaves the size limit as the only bound in the first case.
        check.SetDownloadLimits(row.maxBytes, row.reserveAboveFreeSpace ? aboveFree : 0);
        check.RunCheck(m_record);
        const std::string reason =
            row.reserveAboveFreeSpace
                ? "ディスクの空きが " + std::to_string(aboveFree / kMiB) + " MiB を下回ります。"
                : row.reason;
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText,
                  "Ftp Checking Faild : ファイルの受信を中止しました。 :" + reason);
        EXPECT_TRUE(m_pauses.empty());
        EXPECT_EQ(server.Commands({"RETR"}), Strings{"RETR /big.bin"});
        // The partial download is removed, not left as the transfer file.
        EXPECT_FALSE(std::filesystem::exists(TransferFile()));
    }
}

struct FailedCase {
    const char* name;
    std::string path;
    std::string user;
    std::string password;
    int retryCount;
};

// Every failed attempt is followed by a 5000 ms pause, the last one included: two retries give
// three attempts, three USER commands and three pauses.
TEST_F(FtpCheck, FailedTransferIsTriedEveryTimeWithAPauseAfterEach) {
    const FailedCase cases[] = {
        {"missing file", "/nothing.bin", "", "", 2},
        {"wrong password", "/a.bin", FtpTestServer::kUser, "wrong", 1},
    };
    for (const FailedCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        ASSERT_TRUE(server.Start());
        server.PutFile("a.bin", "abc");
        Point(server, row.path);
        m_record.m_userId = row.user;
        m_record.m_password = row.password;
        m_record.m_retryCount = row.retryCount;
        m_pauses.clear();
        Run();
        const std::size_t attempts = static_cast<std::size_t>(row.retryCount) + 1;
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText, "Ftp Checking Faild with " + std::to_string(attempts) +
                                             " times : Server 127.0.0.1 : Port No " +
                                             std::to_string(server.port()));
        EXPECT_EQ(m_pauses, std::vector<std::uint32_t>(attempts, 5000u));
        EXPECT_EQ(server.Commands({"USER"}).size(), attempts);
        // Passes when the file is absent or empty; only a non-empty transfer file fails.
        EXPECT_FALSE(std::filesystem::exists(TransferFile()) && !ReadFile(TransferFile()).empty());
    }
}

// The file appears after pause N, so attempt N + 1 succeeds: a second attempt gives result 1 and a
// third gives 2; five retries leave room for both.
TEST_F(FtpCheck, SuccessOnALaterAttemptCountsItAndTheThirdIsAWarning) {
    for (const std::size_t appearsAfter : {1u, 2u}) {
        SCOPED_TRACE(appearsAfter);
        FtpTestServer server;
        ASSERT_TRUE(server.Start());
        Point(server, "/late.bin");
        m_record.m_retryCount = 5;
        m_pauses.clear();
        // Replaced on every pass, so the callback never refers to the server of an earlier pass.
        m_onPause = [&](std::size_t pauses) {
            if (pauses == appearsAfter) {
                server.PutFile("late.bin", "now");
            }
        };
        Run();
        const std::size_t count = appearsAfter + 1;
        EXPECT_EQ(m_record.m_checkResult, count == 2 ? 1 : 2);
        EXPECT_TRUE(std::regex_match(
            m_record.m_resultText,
            std::regex("Ftp Check Succeeded with " + std::to_string(count) + " times" + Tail())))
            << m_record.m_resultText;
        EXPECT_EQ(ReadFile(TransferFile()), "now");
    }
}

struct UrlFailureCase {
    const char* name;
    std::string url;
    const char* text;
};

// Each case fails with no pause, although three retries are allowed; ".invalid" is a reserved name
// that never resolves.
TEST_F(FtpCheck, UnusableUrlOrUnknownHostEndsAtOnce) {
    const UrlFailureCase cases[] = {
        {"folder", "ftp://127.0.0.1/pub/",
         "Ftp Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。"},
        {"other scheme", "http://127.0.0.1/a.bin",
         "Ftp Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。"},
        {"unknown host", "ftp://no-such-host.invalid/a.bin",
         "Ftp Checking Faild : DNSエラーです。設定されているURLをIP "
         "アドレスに変換できませんでした。"},
    };
    for (const UrlFailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_record.m_url = row.url;
        m_record.m_retryCount = 3;
        m_pauses.clear();
        Run();
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText, row.text);
        EXPECT_TRUE(m_pauses.empty());
    }
}

// The record's port 21 differs from the URL's port; the URL's port is used, and the text shows
// both as "21 [port]".
TEST_F(FtpCheck, PortOfTheUrlIsUsedAndShownBesideTheTasks) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.bin", "abc");
    m_record.m_url = server.Url("/a.bin");
    m_record.m_port = 21;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_TRUE(
        std::regex_match(m_record.m_resultText,
                         std::regex("Ftp Check Successful : Server 127\\.0\\.0\\.1 : Port "
                                    "No 21 \\[" +
                                    std::to_string(server.port()) + "\\] : Connect Time \\d+ms")))
        << m_record.m_resultText;
}

TEST_F(FtpCheck, StopMakesNoAttemptAndLeavesNoResult) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/a.bin");
    // With the stop lock held by the test for the whole run, the check ends with result 3 and
    // never connects.
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    ASSERT_TRUE(stop.TryAcquire());
    Run();
    EXPECT_EQ(m_record.m_checkResult, 3);
    EXPECT_EQ(m_record.m_resultText, "ユーザーキャンセルで終了しました。結果はありません。");
    EXPECT_TRUE(server.Commands().empty());
}

// No server is started; with no attempt, the text still names the record's server and port.
TEST_F(FtpCheck, NegativeRetryCountMakesNoAttempt) {
    m_record.m_url = "ftp://127.0.0.1/a.bin";
    m_record.m_port = 21;
    m_record.m_retryCount = -1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Ftp Checking Faild with 0 times : Server 127.0.0.1 : Port No 21");
}

// Names with a separator, a parent step or a dot all run successfully, yet nothing lands outside
// work and work itself stays empty.
TEST_F(FtpCheck, TaskNamesThatAreNoFileNamesNeverBecomePaths) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.bin", "abc");
    Point(server, "/a.bin");
    for (const char* name : {"../escape", "a/b", "x.y"}) {
        SCOPED_TRACE(name);
        m_record.m_taskName = name;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "escape.flg"));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() + "work"));
}

}  // namespace
