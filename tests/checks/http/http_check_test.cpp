// The check in-process against the scripted server: results, texts and the response file.

#include "checks/http/HttpCheck.h"
#include "checks/http/HttpTaskRecord.h"
#include "common/credential.h"
#include "common/object_names.h"
#include "platform/clock.h"
#include "platform/inet/InetSession.h"
#include "platform/named.h"
#include "tests/support/http_server.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::HttpTestServer;
using testing_support::ReadFile;

class HttpCheck : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ClearInetEnvironment();
        m_record.m_taskName = "web";
        m_record.m_server = "127.0.0.1";
        m_record.m_timeOut = 10;
    }
    // Sets the port along with the URL, so the result text shows no bracketed difference between
    // the record's port and the URL's port.
    void Point(const HttpTestServer& server, const std::string& path) {
        m_record.m_url = server.Url(path);
        m_record.m_port = server.port();
    }
    void Run() {
        CHttpCheck check;
        // The lambda holds m_pauses by reference; it is called only inside RunCheck, while the
        // fixture lives.
        check.SetSleeper([&](std::uint32_t ms) { m_pauses.push_back(ms); });
        check.RunCheck(m_record);
    }
    // The response file is kept as work/<task name>.hlg under the temporary program directory.
    std::string ResponseFile() const {
        return m_dir.path() + "work/" + m_record.m_taskName + ".hlg";
    }
    bool ResponseFileExists() const { return std::filesystem::exists(ResponseFile()); }
    std::string Tail() const {
        return " : Server 127\\.0\\.0\\.1 : Port No " + std::to_string(m_record.m_port) +
               " : Connect Time \\d+ms";
    }

    testing_support::TempProgramDir m_dir{};
    CHttpTaskRecord m_record;
    std::vector<std::uint32_t> m_pauses;
};

struct StatusCase {
    const char* name;
    std::string path;
    int checkResult;
    const char* line;  // the result line before " : Server"
    const char* head;  // how the response file begins
    const char* body;  // and what follows the head in it
};

// Result codes as these rows show: 1 success, 2 warning (an interim 102 only), 0 failure. A 304,
// or a 302 without Location, stands as the final answer. retryCount is 3, yet m_pauses stays
// empty, so each status ends the check on its first attempt.
TEST_F(HttpCheck, StatusCodesAreClassifiedOnTheFirstAttempt) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const StatusCase cases[] = {
        {"200", "/status/200", 1, "Html Check Successful : Http Status HTTP/1\\.1 200 OK",
         "HTTP/1.1 200 OK\nServer: KvTest/1.0\n", "<html>status 200</html>\n"},
        {"redirects to 200", "/redirect/2", 1,
         "Html Check Successful : Http Status HTTP/1\\.1 200 OK", "HTTP/1.1 200 OK\n",
         "<html>arrived</html>\n"},
        {"interim only", "/interim", 2, "Html Check Warn : Http Status HTTP/1\\.1 102 Processing",
         "HTTP/1.1 102 Processing\n\n", ""},
        {"304 stands as the answer", "/status/304", 1,
         "Html Check Successful : Http Status HTTP/1\\.1 304 Not Modified",
         "HTTP/1.1 304 Not Modified\n", ""},
        {"302 without Location stands as the answer", "/status/302", 1,
         "Html Check Successful : Http Status HTTP/1\\.1 302 Found", "HTTP/1.1 302 Found\n",
         "<html>status 302</html>\n"},
        {"404", "/status/404", 0, "Html Check Fail : Http Status HTTP/1\\.1 404 Not Found",
         "HTTP/1.1 404 Not Found\n", "<html>status 404</html>\n"},
        {"500", "/status/500", 0,
         "Html Check Fail : Http Status HTTP/1\\.1 500 Internal Server Error",
         "HTTP/1.1 500 Internal Server Error\n", "<html>status 500</html>\n"},
    };
    for (const StatusCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_record.m_retryCount = 3;
        // Reset to 3 before each run, so a check that left the result untouched would show up.
        m_record.m_checkResult = 3;
        m_pauses.clear();
        Point(server, row.path);
        Run();
        EXPECT_EQ(m_record.m_checkResult, row.checkResult);
        EXPECT_TRUE(std::regex_match(m_record.m_resultText, std::regex(row.line + Tail())))
            << m_record.m_resultText;
        EXPECT_TRUE(m_pauses.empty());
        const std::string file = ReadFile(ResponseFile());
        // rfind at position 0 is a starts-with test. The file holds the status line and headers
        // with LF line ends only, then the body.
        EXPECT_EQ(file.rfind(row.head, 0), 0u) << file;
        EXPECT_EQ(file.find('\r'), std::string::npos);
        // An ends-with test: the body closes the file.
        EXPECT_EQ(file.size() >= std::string(row.body).size() &&
                      file.compare(file.size() - std::string(row.body).size(), std::string::npos,
                                   row.body) == 0,
                  true)
            << file;
    }
}

struct LongAnswerCase {
    const char* name;
    const char* path;
    std::uintmax_t minFileSize;
    std::uintmax_t maxFileSize;
};

// A 2 KB head is accepted whole. A body that never ends is cut at 4 MiB (4u << 20 = 4194304 bytes)
// and still counts as success; the extra 1000 bytes leave room for the head.
TEST_F(HttpCheck, LongHeadsAndEndlessBodiesAreHealthyAnswers) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const LongAnswerCase cases[] = {
        {"head of 2 KB", "/bighead/2048", 2048, 4096},
        {"body that never ends, cut at its cap", "/flood", 4u << 20, (4u << 20) + 1000u},
    };
    for (const LongAnswerCase& row : cases) {
        SCOPED_TRACE(row.name);
        Point(server, row.path);
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
        EXPECT_GE(std::filesystem::file_size(ResponseFile()), row.minFileSize);
        EXPECT_LE(std::filesystem::file_size(ResponseFile()), row.maxFileSize);
    }
}

// The fragment "#part" is not sent, and the query keeps its escape %41 as written. The Referer is
// the scheme, host and path without port or query. Exactly four headers reach the server.
TEST_F(HttpCheck, RequestCarriesTheDesignHeadersAndTheQueryButNoFragment) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/echo/page?a=%41#part");
    Run();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/echo/page?a=%41");
    EXPECT_EQ(requests[0].Header("User-Agent"), CHttpCheck::kUserAgent);
    EXPECT_EQ(requests[0].Header("Referer"), "http://127.0.0.1/echo/page");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_FALSE(requests[0].HasHeader("Accept"));
    EXPECT_EQ(requests[0].headers.size(), 4u);
}

// Two runs against one server, so Requests() accumulates: entry 0 is the POST. Entry 1 is the
// first /auth request, sent without a login. After the server's 401, entry 2 carries the Basic
// header built from m_userId and m_password.
TEST_F(HttpCheck, PostSendsTheParametersAndALoginAnswersA401) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/echo");
    m_record.m_usePost = 1;
    m_record.m_postOption = "name=value&x=1";
    Run();
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "name=value&x=1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");

    // POST is turned off again so the /auth run sends GET requests.
    m_record.m_usePost = 0;
    Point(server, "/auth");
    m_record.m_userId = "user";
    m_record.m_password = "secret";
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
    EXPECT_EQ(requests[2].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

// The value of one parameter of a Digest header, its quoted string read as a server reads it.
std::string DigestParameter(const std::string& header, const std::string& name) {
    // Parameters start after the first space, which ends the scheme word "Digest".
    std::size_t at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        // Skips the blanks and commas that separate parameters.
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) {
            ++at;
        }
        const std::size_t equals = header.find('=', at);
        // With no '=' left there are no more parameters to read.
        if (equals == std::string::npos) {
            return "<absent>";
        }
        const std::string key = header.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        // In a quoted value a backslash keeps the next character literally, so username="a\"b"
        // yields a"b.
        if (at < header.size() && header[at] == '"') {
            for (++at; at < header.size() && header[at] != '"'; ++at) {
                if (header[at] == '\\' && at + 1 < header.size()) {
                    ++at;
                }
                value += header[at];
            }
            // Steps past the closing quote.
            ++at;
        } else {
            // An unquoted value runs to the next comma. If there is none, at becomes npos and the
            // outer loop ends after this parameter.
            const std::size_t end = header.find(',', at);
            value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end;
        }
        if (key == name) {
            return value;
        }
    }
    return "<absent>";
}

// After the server's Digest challenge, the second request's username must unescape to exactly a"b,
// and realm must be the server's "kv".
TEST_F(HttpCheck, DigestLoginCarriesAQuoteInsideItsQuotedUserName) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/digest");
    m_record.m_userId = "a\"b";
    m_record.m_password = "secret";
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string authorization = requests[1].Header("Authorization");
    EXPECT_EQ(authorization.rfind("Digest ", 0), 0u) << authorization;
    EXPECT_EQ(DigestParameter(authorization, "username"), "a\"b") << authorization;
    EXPECT_EQ(DigestParameter(authorization, "realm"), "kv") << authorization;
}

struct UnsendableLoginCase {
    const char* name;
    std::string user;
    std::string password;
};

// A login holding a CR, LF or NUL fails at once: nothing is sent, no pause is taken despite
// retryCount 2, and no response file is written. A fresh server per row keeps Requests() to that
// row alone.
TEST_F(HttpCheck, LoginHoldingALineBreakOrNulIsRefusedBeforeAnythingIsSent) {
    const UnsendableLoginCase cases[] = {
        {"user name that adds a header", "a\"\r\nX-Injected: yes", "secret"},
        {"LF in the user name", "a\nb", "secret"},
        {"CR in the password", "user", "se\rcret"},
        {"NUL in the password", "user", std::string("se\0cret", 7)},
        {"NUL in the user name", std::string("us\0er", 6), "secret"},
    };
    for (const UnsendableLoginCase& row : cases) {
        SCOPED_TRACE(row.name);
        HttpTestServer server;
        ASSERT_TRUE(server.Start());
        Point(server, "/digest");
        m_record.m_userId = row.user;
        m_record.m_password = row.password;
        m_record.m_retryCount = 2;
        m_record.m_checkResult = 3;
        m_pauses.clear();
        Run();
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText,
                  std::string("Html Checking Faild : ") + kUnsendableCredentialText);
        EXPECT_TRUE(m_pauses.empty());
        const auto requests = server.Requests();
        EXPECT_TRUE(requests.empty());
        // Runs only when the previous expectation fails, to show which request carried the extra
        // header.
        for (const testing_support::LoggedRequest& request : requests) {
            EXPECT_FALSE(request.HasHeader("X-Injected")) << request.Header("Authorization");
        }
        EXPECT_FALSE(ResponseFileExists());
    }
}

// Time-out 1 and retryCount 2 give three attempts with two 5000 ms pauses, which are recorded but
// not slept. The time taken therefore covers only three one-second time-outs. A time-out gives its
// own text, with no attempt count.
TEST_F(HttpCheck, SilentServerTimesOutEveryAttemptWithPausesBetween) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/silent");
    m_record.m_timeOut = 1;
    m_record.m_retryCount = 2;
    const std::uint32_t start = platform::TickCount();
    Run();
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Html Checking Faild : タイムアウトしました。サーバーは時間内に応答しませんでした。");
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000, 5000}));
    EXPECT_EQ(server.Requests().size(), 3u);
    // Three time-outs of 1 s (the pauses are not slept here), not more.
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 3000u + 3000u);
    EXPECT_FALSE(ResponseFileExists());
}

// Nothing listens on port 1, so each connect is refused. retryCount 1 gives two attempts and one
// pause, and the text counts them: "with 2 times".
TEST_F(HttpCheck, RefusedConnectionFailsEveryAttempt) {
    m_record.m_url = "http://127.0.0.1:1/";
    m_record.m_port = 1;
    m_record.m_retryCount = 1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Html Checking Faild with 2 times : Server 127.0.0.1 : Port No 1");
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000}));
}

// An unparsable status line is retried like a failed connect and writes no response file.
TEST_F(HttpCheck, UnparsableStatusIsRetriedAfterAPause) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/badstatus");
    m_record.m_retryCount = 1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Html Checking Faild with 2 times : Server 127.0.0.1 : Port No " +
                  std::to_string(m_record.m_port));
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000}));
    EXPECT_FALSE(ResponseFileExists());
}

// The reason phrase from /oddreason must come out in the result as this exact single line.
TEST_F(HttpCheck, ServerTextInTheResultIsOneLineOfValidUtf8) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/oddreason");
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_EQ(m_record.m_resultText.rfind("Html Check Successful : Http Status HTTP/1.1 200 O K "
                                          "??\xe3\x81\x82 : Server",
                                          0),
              0u)
        << m_record.m_resultText;
}

// The sleeper moves the record to the answering server when the pause count reaches row.failures,
// so the attempt after that pause succeeds. Success on the second attempt gives 1 ("Succeeded");
// on the third it gives 2 ("Warning"). The count shown is failures + 1.
TEST_F(HttpCheck, LaterAttemptsCountInTheText) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* name;
        int failures;
        int checkResult;
        const char* word;
    } const cases[] = {{"second attempt", 1, 1, "Succeeded"}, {"third attempt", 2, 2, "Warning"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The task's server is refused until the pause before the answering attempt.
        const std::uint16_t good = server.port();
        m_record.m_url = "http://127.0.0.1:1/status/200";
        m_record.m_port = 1;
        m_record.m_retryCount = 4;
        m_pauses.clear();
        CHttpCheck check;
        check.SetSleeper([&](std::uint32_t ms) {
            m_pauses.push_back(ms);
            if (static_cast<int>(m_pauses.size()) == row.failures) {
                m_record.m_url = server.Url("/status/200");
                m_record.m_port = good;
            }
        });
        check.RunCheck(m_record);
        EXPECT_EQ(m_record.m_checkResult, row.checkResult);
        EXPECT_TRUE(std::regex_match(m_record.m_resultText,
                                     std::regex(std::string("Html Check ") + row.word + " with " +
                                                std::to_string(row.failures + 1) +
                                                " times : Http Status HTTP/1\\.1 200 OK" + Tail())))
            << m_record.m_resultText;
    }
}

// When the record's server and port differ from the address and URL port actually connected, both
// are shown, the connected ones in brackets.
TEST_F(HttpCheck, NameAndPortDifferencesAreShownInBrackets) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    m_record.m_server = "localhost";
    m_record.m_port = 80;  // the URL names another port, which wins
    m_record.m_url = "http://localhost:" + std::to_string(server.port()) + "/status/200";
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1);
    EXPECT_TRUE(std::regex_match(
        m_record.m_resultText,
        std::regex("Html Check Successful : Http Status HTTP/1\\.1 200 OK : Server localhost "
                   "\\[127\\.0\\.0\\.1\\] : Port No 80 \\[" +
                   std::to_string(server.port()) + "\\] : Connect Time \\d+ms")))
        << m_record.m_resultText;
}

struct EarlyEndCase {
    const char* name;
    std::string url;
    const char* text;
};

// A bad URL or an unresolvable host ends the check at once: no pause despite retryCount 3, and no
// attempt count in the text. The .invalid name is reserved and never resolves.
TEST_F(HttpCheck, BadUrlsAndUnknownHostsEndAtOnce) {
    const EarlyEndCase cases[] = {
        {"ftp", "ftp://127.0.0.1/",
         "Html Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。"},
        {"no scheme", "127.0.0.1/x",
         "Html Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。"},
        {"unknown host", "http://no-such-host.invalid/",
         "Html Checking Faild : DNSエラーです。設定されているURLをIP "
         "アドレスに変換できませんでした。"},
    };
    for (const EarlyEndCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_pauses.clear();
        m_record.m_url = row.url;
        m_record.m_retryCount = 3;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText, row.text);
        EXPECT_TRUE(m_pauses.empty());
    }
}

// retryCount -1 gives zero attempts, and the check still fails, reporting "with 0 times".
TEST_F(HttpCheck, NegativeRetryCountMakesNoAttempt) {
    m_record.m_url = "http://127.0.0.1:1/";
    m_record.m_port = 1;
    m_record.m_retryCount = -1;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Html Checking Faild with 0 times : Server 127.0.0.1 : Port No 1");
}

// Holding the stop lock before the run makes the check send nothing and leaves the result at 3.
TEST_F(HttpCheck, StopMakesNoRequestAndLeavesNoResult) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/status/200");
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    ASSERT_TRUE(stop.TryAcquire());
    Run();
    EXPECT_EQ(m_record.m_checkResult, 3);
    EXPECT_EQ(m_record.m_resultText, "ユーザーキャンセルで終了しました。結果はありません。");
    EXPECT_TRUE(server.Requests().empty());
}

// Names holding "..", "/" or "." still run the check, but no file is written, neither in work nor
// one level up, where "../escape" would land.
TEST_F(HttpCheck, TaskNamesThatAreNoFileNamesWriteNoResponseFile) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/status/200");
    for (const char* name : {"../escape", "a/b", "x.y"}) {
        SCOPED_TRACE(name);
        m_record.m_taskName = name;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "escape.hlg"));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() + "work"));
}

// /echo answers with the posted body. The shorter second answer must end the file, which shows the
// file is truncated and rewritten, not overwritten in place.
TEST_F(HttpCheck, SecondAnswerReplacesTheResponseFile) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    Point(server, "/echo");
    m_record.m_usePost = 1;
    m_record.m_postOption = std::string(5000, 'a');
    Run();
    m_record.m_postOption = "short";
    Run();
    const std::string file = ReadFile(ResponseFile());
    EXPECT_EQ(file.substr(file.size() - 6), "\nshort");
}

// A new certificate authority is created for each test in this fixture.
class HttpCheckTls : public HttpCheck {
protected:
    void SetUp() override {
        HttpCheck::SetUp();
        ASSERT_TRUE(m_ca.Create());
    }
    testing_support::TestCertificateAuthority m_ca;
};

// A certificate that has expired and names another host still passes once its authority is
// trusted, so the check does not test names or dates.
TEST_F(HttpCheckTls, ExpiredCertificateForAnotherNameSucceeds) {
    testing_support::TestCertificateAuthority::ServerCertificate certificate;
    ASSERT_TRUE(
        m_ca.Issue("other.example.invalid", "20190101000000Z", "20200101000000Z", &certificate));
    HttpTestServer server;
    ASSERT_TRUE(server.Start(certificate.certFile, certificate.keyFile));
    // Trusts the test authority; without it the handshake fails, as the next test shows.
    setenv(platform::kExtraCaFileVariable, m_ca.caFile().c_str(), 1);
    Point(server, "/status/200");
    Run();
    EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
    EXPECT_EQ(server.Requests().front().Header("Referer"), "https://127.0.0.1/status/200");
}

// Without the authority trusted, each of the three attempts fails before any request reaches the
// server, with the two pauses between them.
TEST_F(HttpCheckTls, UnknownAuthorityFailsEveryAttempt) {
    testing_support::TestCertificateAuthority::ServerCertificate certificate;
    ASSERT_TRUE(m_ca.Issue("127.0.0.1", "20200101000000Z", "20991231000000Z", &certificate));
    HttpTestServer server;
    ASSERT_TRUE(server.Start(certificate.certFile, certificate.keyFile));
    Point(server, "/status/200");
    m_record.m_retryCount = 2;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Html Checking Faild with 3 times : Server 127.0.0.1 : Port No " +
                  std::to_string(server.port()));
    EXPECT_EQ(m_pauses.size(), 2u);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
