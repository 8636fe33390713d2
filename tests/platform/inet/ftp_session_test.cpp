// FTP checks against pyftpdlib on loopback, judged by the commands the server logged and by the
// files on both sides.

#include "platform/clock.h"
#include "platform/inet/InetSession.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::FtpTestServer;
using testing_support::ReadFile;
using Strings = std::vector<std::string>;

// CR LF, a lone LF, NUL bytes and every other byte value: a text-mode transfer would change it.
std::string BinaryContent() {
    // The explicit length of 24 keeps the two embedded NULs, which construction from a plain C
    // string would stop at: 10 + 9 + 2 + 3 bytes.
    std::string content("line one\r\nline two\n\0\0\r\r\n", 24);
    // 300 rounds of all 256 byte values add 76800 bytes, for 76824 bytes in all.
    for (int round = 0; round < 300; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            content += static_cast<char>(byte);
        }
    }
    return content;
}

// One InetSession is opened in SetUp and reused for every row of a test, so repeated transfers go
// through the same session. m_outcome is overwritten by each Ftp call. Request fills only the
// host, port, remote path and local target, and each test sets the rest.
class FtpSession : public ::testing::Test {
protected:
    // Ftp is only called on a session whose Open succeeded. The ASSERT in SetUp stops the test
    // body otherwise.
    void SetUp() override { ASSERT_TRUE(m_session.Open(nullptr)); }

    platform::FtpRequest Request(const FtpTestServer& server, const std::string& path) {
        platform::FtpRequest request;
        request.host = "127.0.0.1";
        request.port = server.port();
        request.remotePath = path;
        // Every request targets the same local file name, so a later row overwrites the copy from
        // the row before it.
        request.localPath = m_local.path() + "copy.flg";
        return request;
    }

    testing_support::TempDir m_local;
    platform::InetSession m_session;
    platform::FtpOutcome m_outcome;
};

// dataCommand is the one data-channel command that must appear exactly once. otherCommands are the
// three alternatives that must not appear at all.
struct ModeCase {
    const char* name;
    bool passive;
    const char* dataCommand;
    const char* otherCommands[3];
};

TEST_F(FtpSession, DownloadIsByteExactInBothModesOnOneLoginWithoutChangingFolder) {
    const ModeCase cases[] = {
        {"passive", true, "PASV", {"PORT", "EPSV", "EPRT"}},
        {"active", false, "PORT", {"PASV", "EPSV", "EPRT"}},
    };
    for (const ModeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh server per row keeps each command log limited to that row's single session.
        FtpTestServer server;
        ASSERT_TRUE(server.Start());
        server.PutFile("pub/dir/data.bin", BinaryContent());
        platform::FtpRequest request = Request(server, "/pub/dir/data.bin");
        request.passive = row.passive;
        ASSERT_TRUE(m_session.Ftp(request, &m_outcome)) << m_outcome.error;
        EXPECT_EQ(m_outcome.failure, platform::FtpFailure::None);
        EXPECT_EQ(ReadFile(request.localPath), BinaryContent());
        // The PASS line is read back from the server's own log, so this checks the anonymous user
        // and that exactly one USER and one PASS were sent in that order, not which password was
        // used.
        EXPECT_EQ(server.Commands({"USER", "PASS"}),
                  (Strings{"USER anonymous", server.Commands({"PASS"}).at(0)}));
        EXPECT_EQ(server.Commands({"TYPE"}), Strings{"TYPE I"});
        EXPECT_EQ(server.Commands({"RETR"}), Strings{"RETR /pub/dir/data.bin"});
        // One data command means a single data connection for the single RETR.
        EXPECT_EQ(server.Commands({row.dataCommand}).size(), 1u);
        // No CWD means the full path went straight into RETR. No STOR or DELE appears because
        // putPath is left unset.
        EXPECT_TRUE(server
                        .Commands({"CWD", "STOR", "DELE", row.otherCommands[0],
                                   row.otherCommands[1], row.otherCommands[2]})
                        .empty());
    }
}

// The copy may be of a private file: only its owner reads it, whatever the umask or a file left
// in its place allowed.
TEST_F(FtpSession, DownloadedFileIsTheOwnersAlone) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.bin", "abc");
    platform::FtpRequest request = Request(server, "/a.bin");
    // A leftover file with mode 0777 and content "old" must be replaced, ending up with the new
    // content and mode 0600.
    testing_support::WriteFile(request.localPath, "old");
    std::filesystem::permissions(request.localPath, std::filesystem::perms::all);
    ASSERT_TRUE(m_session.Ftp(request, &m_outcome)) << m_outcome.error;
    EXPECT_EQ(ReadFile(request.localPath), "abc");
    EXPECT_EQ(std::filesystem::status(request.localPath).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The second download creates the file anew, so the 0600 mode is checked for a new file too,
    // not only for one that was replaced.
    std::filesystem::remove(request.localPath);
    ASSERT_TRUE(m_session.Ftp(request, &m_outcome)) << m_outcome.error;
    EXPECT_EQ(std::filesystem::status(request.localPath).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FtpSession, UploadAndDeleteUseTheGivenPathsOnTheSameConnection) {
    FtpTestServer server;
    // The server logs users in at /home. Because the paths are absolute, the upload must land in
    // /pub, and nothing may appear under home/pub.
    ASSERT_TRUE(server.Start({"--login-folder", "/home"}));
    server.PutFile("home/.keep", "");
    server.PutFile("pub/data.bin", BinaryContent());
    platform::FtpRequest request = Request(server, "/pub/data.bin");
    request.user = FtpTestServer::kUser;
    request.password = FtpTestServer::kPassword;
    request.passive = true;
    request.putPath = "/pub/0123abcd.txt";
    request.deleteAfterPut = true;
    ASSERT_TRUE(m_session.Ftp(request, &m_outcome)) << m_outcome.error;
    // The filtered log must hold one login followed by RETR, STOR and DELE on the given paths, in
    // this order.
    EXPECT_EQ(server.Commands({"USER", "PASS", "RETR", "STOR", "DELE"}),
              (Strings{"USER kvuser", "PASS kvsecret", "RETR /pub/data.bin",
                       "STOR /pub/0123abcd.txt", "DELE /pub/0123abcd.txt"}));
    // deleteAfterPut removes the uploaded file, so it no longer exists on the server.
    EXPECT_FALSE(std::filesystem::exists(server.root() + "pub/0123abcd.txt"));
    EXPECT_FALSE(std::filesystem::exists(server.root() + "home/pub"));
}

TEST_F(FtpSession, UploadWithoutDeleteLeavesAnExactCopy) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("data.bin", BinaryContent());
    platform::FtpRequest request = Request(server, "/data.bin");
    request.putPath = "/kept.txt";
    ASSERT_TRUE(m_session.Ftp(request, &m_outcome)) << m_outcome.error;
    // The uploaded file must equal the bytes that were just downloaded, byte for byte.
    EXPECT_EQ(ReadFile(server.root() + "kept.txt"), BinaryContent());
    EXPECT_TRUE(server.Commands({"DELE"}).empty());
}

struct FailureCase {
    const char* name;
    Strings options;
    std::string path;
    std::string user;
    std::string password;
    platform::FtpFailure failure;
    // Empty when the login fails, so no RETR, STOR or DELE is ever sent.
    Strings lastCommands;  // the server's log from RETR on
};

// Each row fails one step further along: a missing file at RETR, a bad password before RETR,
// --no-write at STOR, and --no-delete at DELE. FtpFailure names the failing step, and the error
// text must not be empty.
TEST_F(FtpSession, EachFailingStepIsNamedWithLibcurlsText) {
    const FailureCase cases[] = {
        {"missing file",
         {},
         "/nothing.bin",
         "",
         "",
         platform::FtpFailure::Download,
         {"RETR /nothing.bin"}},
        {"wrong password",
         {},
         "/a.bin",
         FtpTestServer::kUser,
         "wrong",
         platform::FtpFailure::Download,
         {}},
        {"writes refused",
         {"--no-write"},
         "/a.bin",
         "",
         "",
         platform::FtpFailure::Upload,
         {"RETR /a.bin", "STOR /up.txt"}},
        {"deletes refused",
         {"--no-delete"},
         "/a.bin",
         "",
         "",
         platform::FtpFailure::Delete,
         {"RETR /a.bin", "STOR /up.txt", "DELE /up.txt"}},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        ASSERT_TRUE(server.Start(row.options));
        server.PutFile("a.bin", "abc");
        platform::FtpRequest request = Request(server, row.path);
        request.user = row.user;
        request.password = row.password;
        request.putPath = "/up.txt";
        request.deleteAfterPut = true;
        // Any failing step makes Ftp return false.
        EXPECT_FALSE(m_session.Ftp(request, &m_outcome));
        EXPECT_EQ(m_outcome.failure, row.failure);
        EXPECT_FALSE(m_outcome.error.empty());
        EXPECT_EQ(server.Commands({"RETR", "STOR", "DELE"}), row.lastCommands);
    }
}

TEST_F(FtpSession, RefusedConnectionFailsTheDownloadWithTheSystemsText) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    // The port is saved before Stop, so the request targets a port that is now closed.
    const std::uint16_t port = server.port();
    server.Stop();
    platform::FtpRequest request = Request(server, "/a.bin");
    request.port = port;
    EXPECT_FALSE(m_session.Ftp(request, &m_outcome));
    EXPECT_EQ(m_outcome.failure, platform::FtpFailure::Download);
    // The error text must equal the system's text for a refused connection.
    EXPECT_EQ(m_outcome.error, "Connection refused");
}

struct LimitCase {
    const char* name;
    Strings options;
    std::string path;
    // maxBytes is the largest download allowed. reserveAboveFreeSpace asks for a reserve larger
    // than the free space.
    std::uint64_t maxBytes;
    bool reserveAboveFreeSpace;
    platform::FtpFailure failure;
};

// A server that never stops sending, or a file past the size limit: the download stops at the
// limit, or at once when the file system has less free space than the reserve, and leaves no
// partial file. Each server is throttled and each transfer bounded in time, so that a download
// that is not stopped cannot fill the disk either.
TEST_F(FtpSession, DownloadStopsAtTheSizeLimitOrTheFreeSpaceReserveAndLeavesNoFile) {
    // kMiB is 1048576 bytes.
    constexpr std::uint64_t kMiB = 1u << 20;
    const LimitCase cases[] = {
        {"endless file",
         {"--flood", "0"},
         "/endless.bin",
         kMiB,
         false,
         platform::FtpFailure::TooLarge},
        {"one byte past the limit", {}, "/over.bin", kMiB, false, platform::FtpFailure::TooLarge},
        {"exactly the limit", {}, "/exact.bin", kMiB, false, platform::FtpFailure::None},
        {"less free space than the reserve",
         {"--flood", "0"},
         "/endless.bin",
         64 * kMiB,
         true,
         platform::FtpFailure::NoSpace},
    };
    for (const LimitCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        Strings options = row.options;
        // Every row also gets the send-rate option. Together with totalTimeMs of 5000, this bounds
        // a download that is never stopped.
        options.insert(options.end(), {"--send-rate", "20000000"});
        ASSERT_TRUE(server.Start(options));
        // over.bin is 1048577 bytes, one past the limit. exact.bin is exactly 1048576 bytes and
        // must succeed, so a size equal to the limit is allowed.
        server.PutFile("over.bin", std::string(kMiB + 1, 'o'));
        server.PutFile("exact.bin", std::string(kMiB, 'e'));
        platform::FtpRequest request = Request(server, row.path);
        request.passive = true;
        request.totalTimeMs = 5000;
        request.maxBytes = row.maxBytes;
        request.freeReserveBytes = 0;
        // The reserve stays 0 except in the NoSpace row. There it is the free space plus 1 GiB
        // (kMiB × 1024), so the free space is always below it.
        if (row.reserveAboveFreeSpace) {
            request.freeReserveBytes =
                std::filesystem::space(m_local.path()).available + kMiB * 1024;
        }
        const bool fetched = m_session.Ftp(request, &m_outcome);
        EXPECT_EQ(fetched, row.failure == platform::FtpFailure::None) << m_outcome.error;
        EXPECT_EQ(m_outcome.failure, row.failure);
        // Every row, the NoSpace row included, sends exactly one RETR for its path.
        EXPECT_EQ(server.Commands({"RETR"}), Strings{"RETR " + row.path});
        if (fetched) {
            EXPECT_EQ(ReadFile(request.localPath), std::string(kMiB, 'e'));
        } else {
            EXPECT_FALSE(m_outcome.error.empty());
            // A failed download leaves no partial file behind.
            EXPECT_FALSE(std::filesystem::exists(request.localPath));
        }
    }
}

// Each bound with short values: a server that stays silent past it is given up on once it runs
// out, and a slow one that keeps inside it is waited for.
struct BoundCase {
    // atLeastMs and lessThanMs bound the elapsed time: at least the first, and below the second.
    const char* name;
    Strings options;
    bool passive;
    std::uint32_t replyMs;
    std::uint32_t stallMs;
    std::uint32_t totalMs;
    bool succeeds;
    std::uint32_t atLeastMs;
    std::uint32_t lessThanMs;
};

// For example, the silent server row must fail after about its 1000 ms reply bound, taking at
// least 900 ms and less than 5000 ms. The row with a 1500 ms whole bound must fail after at least
// 1400 ms. The connect-back success row has no lower bound.
TEST_F(FtpSession, EveryWaitIsBoundedAndASlowHealthyServerIsWaitedFor) {
    // name, server options, passive, bounds of a reply, a stall and the whole, the outcome and
    // the time it may take.
    const BoundCase cases[] = {
        // clang-format off
        {"silent server: the greeting's bound", {"--silent"}, true, 1000, 60000, 600000, false,
         900, 5000},
        {"each reply late but inside its bound", {"--reply-delay", "0.6"}, true, 2000, 60000,
         600000, true, 3000, 30000},
        {"steady slow download longer than the stall bound", {"--send-rate", "40000"}, true,
         60000, 1000, 600000, true, 2000, 30000},
        {"steady slow download past the whole bound", {"--send-rate", "40000"}, true, 60000,
         1000, 1500, false, 1400, 5000},
        {"active mode: the server never connects back", {"--never-connect-back"}, false, 60000,
         60000, 600000, false, 900, 5000},
        {"active mode: the server connects back", {}, false, 60000, 60000, 600000, true, 0,
         5000},
        // clang-format on
    };
    for (const BoundCase& row : cases) {
        SCOPED_TRACE(row.name);
        FtpTestServer server;
        ASSERT_TRUE(server.Start(row.options));
        server.PutFile("a.bin", std::string(120000, 'x'));
        platform::FtpRequest request = Request(server, "/a.bin");
        request.passive = row.passive;
        // The 1000 ms accept bound applies to every row. It is what ends the never-connect-back
        // row after at least 900 ms.
        request.acceptTimeoutMs = 1000;
        request.replyTimeoutMs = row.replyMs;
        request.stallTimeoutMs = row.stallMs;
        request.totalTimeMs = row.totalMs;
        const std::uint32_t start = platform::TickCount();
        EXPECT_EQ(m_session.Ftp(request, &m_outcome), row.succeeds) << m_outcome.error;
        // TickCount returns an unsigned 32-bit value, so the difference stays correct across a
        // wraparound while the interval is under 2^32 ms.
        const std::uint32_t took = platform::TickCount() - start;
        EXPECT_GE(took, row.atLeastMs);
        EXPECT_LT(took, row.lessThanMs);
        if (row.succeeds) {
            // The content is only checked when the transfer succeeded.
            EXPECT_EQ(ReadFile(request.localPath), std::string(120000, 'x'));
        }
    }
}

}  // namespace
