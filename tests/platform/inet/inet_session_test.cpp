// Requests against the scripted server on loopback, checked by what the server received.

#include "platform/clock.h"
#include "platform/inet/InetSession.h"
#include "tests/support/command.h"
#include "tests/support/http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using testing_support::HttpTestServer;
using testing_support::LoggedRequest;
using testing_support::TestCertificateAuthority;

// User-Agent value that every request built by Request() carries; the GET test compares the header
// the server logged against it byte for byte.
constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Fixture giving each test one opened session and one response object to reuse across calls. SetUp
// calls ClearInetEnvironment before Open, so every test starts from that cleared environment. The
// proxy and system-folder tests unset their own variables before any assertion, because an early
// ASSERT return would otherwise leave them set.
class InetSession : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ClearInetEnvironment();
        // Open must succeed before any Http call; the ASSERT stops the test here instead of
        // letting later calls fail for an unrelated reason.
        ASSERT_TRUE(m_session.Open(nullptr));
    }

    // Builds a GET to loopback at the given server's port with the shared agent and a referer. The
    // 10 s head timeout is only a hang guard; tests change individual fields afterwards, such as
    // post, host or timeouts.
    platform::HttpRequest Request(const HttpTestServer& server, const std::string& target) {
        platform::HttpRequest request;
        request.host = "127.0.0.1";
        request.port = server.port();
        request.target = target;
        request.userAgent = kAgent;
        request.referer = "http://127.0.0.1/x";
        request.headTimeoutMs = 10000;
        return request;
    }

    // Collects the logged header names into a set, so header order does not matter and an exact
    // set comparison catches any extra header.
    std::set<std::string> HeaderNames(const LoggedRequest& request) {
        std::set<std::string> names;
        for (const auto& header : request.headers) {
            names.insert(header.first);
        }
        return names;
    }

    platform::InetSession m_session;
    platform::HttpResponse m_response;
};

TEST_F(InetSession, GetSendsTheThreeHeadersAndNoOthers) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(m_session.Http(Request(server, "/status/200"), &m_response));
    // rfind(prefix, 0) == 0 is a starts-with test: it only looks for a match at position 0.
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << m_response.head;
    // The captured head keeps its terminating blank line, while the body is kept apart in
    // m_response.body.
    EXPECT_EQ(m_response.head.substr(m_response.head.size() - 4), "\r\n\r\n");
    EXPECT_EQ(m_response.body, "<html>status 200</html>\r\n");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/status/200");
    EXPECT_EQ(HeaderNames(requests[0]),
              (std::set<std::string>{"Host", "User-Agent", "Referer", "Pragma"}));
    EXPECT_EQ(requests[0].Header("User-Agent"), kAgent);
    EXPECT_EQ(requests[0].Header("Referer"), "http://127.0.0.1/x");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

// Percent escapes, including the lowercase %2f, and the '+' must reach the server unchanged,
// neither decoded nor re-encoded.
TEST_F(InetSession, TargetIsSentAsTyped) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    const std::string target = "/echo?a=%41%2f&b=%E3%81%82&c=x+y";
    ASSERT_TRUE(m_session.Http(Request(server, target), &m_response));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, target);
}

// /echo answers with the body it received, so the equality shows that the whole form of more than
// 3000 bytes arrived. Without Expect, the client never waits for a 100-continue.
TEST_F(InetSession, PostSendsTheFormWithItsTypeAndNoExpect) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    platform::HttpRequest request = Request(server, "/echo");
    request.post = true;
    request.postBody = "a=1&b=" + std::string(3000, 'x');
    ASSERT_TRUE(m_session.Http(request, &m_response));
    EXPECT_EQ(m_response.body, request.postBody);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
    EXPECT_FALSE(requests[0].HasHeader("Accept"));
}

// postBody is left empty, yet the form type is still sent, together with an explicit
// Content-Length of "0".
TEST_F(InetSession, EmptyPostStillSendsItsType) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    platform::HttpRequest request = Request(server, "/echo");
    request.post = true;
    ASSERT_TRUE(m_session.Http(request, &m_response));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Content-Length"), "0");
}

// /redirect/3 answers with three redirects and then the final page, so the server logs four
// requests and the last answer is returned.
TEST_F(InetSession, RedirectsAreFollowedToTheFinalAnswer) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(m_session.Http(Request(server, "/redirect/3"), &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(m_response.body, "<html>arrived</html>\r\n");
    EXPECT_EQ(server.Requests().size(), 4u);
}

// /redirect/10 takes 10 redirects plus the final request, which is 11 requests ending in 200. With
// /redirect/11 the session stops after following ten, so it makes 11 requests, and the eleventh
// response, a 302, becomes the answer while Http still returns true. Both calls together give 22
// requests.
TEST_F(InetSession, TenRedirectsAreFollowedAndTheEleventhIsTheAnswer) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(m_session.Http(Request(server, "/redirect/10"), &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(m_session.Http(Request(server, "/redirect/11"), &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 302", 0), 0u);
    EXPECT_EQ(server.Requests().size(), 11u + 11u);
}

// One row per redirect code, holding the method the follow-up request must use.
struct PostRedirectCase {
    const char* name;
    int code;
    const char* method;  // of the second request
};

// Each row gets a fresh server, so its log starts at index 0. 301, 302 and 303 turn the POST into
// a GET without a body, while 307 and 308 repeat the POST together with "k=v".
TEST_F(InetSession, PostBecomesGetOn301To303Only) {
    const PostRedirectCase cases[] = {{"301", 301, "GET"},
                                      {"302", 302, "GET"},
                                      {"303", 303, "GET"},
                                      {"307", 307, "POST"},
                                      {"308", 308, "POST"}};
    for (const PostRedirectCase& row : cases) {
        SCOPED_TRACE(row.name);
        HttpTestServer server;
        ASSERT_TRUE(server.Start());
        platform::HttpRequest request =
            Request(server, "/moved/" + std::to_string(row.code) + "?to=/echo");
        request.post = true;
        request.postBody = "k=v";
        ASSERT_TRUE(m_session.Http(request, &m_response));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, row.method);
        // The body must follow the method: "k=v" is re-sent only when the method stays POST.
        EXPECT_EQ(requests[1].body, std::string(row.method) == "POST" ? "k=v" : "");
    }
}

// The first request goes without credentials. Only after the server's 401 is the request retried
// with Basic credentials, so exactly two requests are logged. Later the same server is reached
// through a redirect under another host name; there the credentials are withheld and the 401
// itself is the answer. A redirect on the same host keeps them and ends in 200.
TEST_F(InetSession, LoginIsSentOnlyAfterA401AndNeverToAnotherHost) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    platform::HttpRequest request = Request(server, "/auth");
    request.user = "user";
    request.password = "secret";
    ASSERT_TRUE(m_session.Http(request, &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200", 0), 0u) << m_response.head;
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");

    // The same server under another name is another host.
    request.target = "/moved/302?to=http://localhost:" + std::to_string(server.port()) + "/auth";
    ASSERT_TRUE(m_session.Http(request, &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 401", 0), 0u) << m_response.head;
    requests = server.Requests();
    // Starting at 2 skips the first exchange, which legitimately carried Authorization on its
    // retry.
    for (std::size_t i = 2; i < requests.size(); ++i) {
        EXPECT_FALSE(requests[i].HasHeader("Authorization")) << requests[i].target;
    }
    request.target = "/moved/302?to=/auth";
    ASSERT_TRUE(m_session.Http(request, &m_response));
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200", 0), 0u) << m_response.head;
}

// A head larger than 2048 bytes must be captured whole. A filler header from its middle and the
// closing blank line show that nothing was truncated, and the body is still read after it.
TEST_F(InetSession, HeadOfSeveralKilobytesIsCapturedWhole) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(m_session.Http(Request(server, "/bighead/2048"), &m_response));
    EXPECT_GT(m_response.head.size(), 2048u);
    EXPECT_NE(m_response.head.find("X-Filler-20: "), std::string::npos);
    EXPECT_EQ(m_response.head.substr(m_response.head.size() - 4), "\r\n\r\n");
    EXPECT_EQ(m_response.body, "<html>big head</html>\r\n");
}

// A 102 interim head with nothing after it becomes the answer head exactly, rather than being
// skipped while the client waits for a final one.
TEST_F(InetSession, InterimHeadAloneIsAnAnswer) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(m_session.Http(Request(server, "/interim"), &m_response));
    EXPECT_EQ(m_response.head, "HTTP/1.1 102 Processing\r\n\r\n");
}

// A server that never answers makes Http return false with timedOut and an error set. The elapsed
// time must be at least the 1000 ms timeout and under 3000 ms, leaving 2000 ms of slack for
// scheduling. Unsigned subtraction of the tick counts stays correct even if the counter wraps.
TEST_F(InetSession, SilentServerTimesOutWithinTheBound) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    platform::HttpRequest request = Request(server, "/silent");
    request.headTimeoutMs = 1000;
    const std::uint32_t start = platform::TickCount();
    EXPECT_FALSE(m_session.Http(request, &m_response));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_TRUE(m_response.timedOut);
    EXPECT_FALSE(m_response.error.empty());
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 1000u + 2000u);
}

// The head arrives within 500 ms but the body keeps trickling, so only bodyTimeMs ends the read at
// 1500 ms or later. Http still returns true, with bodyCut set and a partial body. The flood case
// starts from a new Request(), so it uses the default time limit, and the body is cut at exactly
// bodyMaxBytes, 200000 bytes.
TEST_F(InetSession, EndlessBodiesAreCutInTimeAndInBytes) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    platform::HttpRequest request = Request(server, "/endless");
    request.headTimeoutMs = 500;  // the slow body outlives it: only the body limit cuts it
    request.bodyTimeMs = 1500;
    const std::uint32_t start = platform::TickCount();
    ASSERT_TRUE(m_session.Http(request, &m_response));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_TRUE(m_response.bodyCut);
    EXPECT_GT(m_response.body.size(), 0u);
    EXPECT_GE(took, 1500u);
    EXPECT_LT(took, 1500u + 2000u);

    request = Request(server, "/flood");
    request.bodyMaxBytes = 200000;
    ASSERT_TRUE(m_session.Http(request, &m_response));
    EXPECT_TRUE(m_response.bodyCut);
    EXPECT_EQ(m_response.body.size(), 200000u);
}

// The request names a host under .invalid, which cannot resolve, so it can only succeed through
// the proxy taken from http_proxy. The proxy must then log the absolute-form target with host and
// port. Once no_proxy names that host, the session connects directly and fails, so the proxy logs
// only the one request.
TEST_F(InetSession, ProxyComesFromTheEnvironment) {
    HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    setenv("http_proxy", proxy.Url("").c_str(), 1);
    platform::HttpRequest request = Request(proxy, "/status/200?q=1");
    request.host = "proxied.invalid";
    request.port = 8080;
    const bool answered = m_session.Http(request, &m_response);
    setenv("no_proxy", "proxied.invalid", 1);
    const bool bypassed = m_session.Http(request, &m_response);
    // Both variables are removed before any assertion, so a failing ASSERT cannot leave them set
    // for later tests.
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    EXPECT_TRUE(answered) << m_response.error;
    EXPECT_FALSE(bypassed) << "no_proxy sends it straight to a host that does not exist";
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://proxied.invalid:8080/status/200?q=1");
    EXPECT_FALSE(requests[0].HasHeader("Accept"));
}

// The request is built by hand with only a host and port set. Connecting to port 1 on loopback is
// expected to be refused, which must be reported as an error and not as a timeout.
TEST_F(InetSession, RefusedConnectionIsAnErrorNotATimeOut) {
    platform::HttpRequest request;
    request.host = "127.0.0.1";
    request.port = 1;
    EXPECT_FALSE(m_session.Http(request, &m_response));
    EXPECT_FALSE(m_response.timedOut);
    EXPECT_FALSE(m_response.error.empty());
}

// Linux would connect the unspecified address to this machine, where the server stands ready.
TEST_F(InetSession, UnspecifiedAddressIsNoServerWhateverItsForm) {
    // All three spellings name the unspecified address. Each must fail before anything is sent,
    // with answered and timedOut both false and an error given, and the server must log no request
    // at all.
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    for (const char* host : {"0.0.0.0", "0", "0x0"}) {
        SCOPED_TRACE(host);
        platform::HttpRequest request = Request(server, "/status/200");
        request.host = host;
        EXPECT_FALSE(m_session.Http(request, &m_response));
        EXPECT_FALSE(m_response.answered);
        EXPECT_FALSE(m_response.timedOut);
        EXPECT_FALSE(m_response.error.empty());
    }
    EXPECT_TRUE(server.Requests().empty());
}

// Adds a freshly created test authority after the base SetUp. Its file is trusted only in tests
// that name it in an environment variable.
class InetSessionTls : public InetSession {
protected:
    void SetUp() override {
        InetSession::SetUp();
        ASSERT_TRUE(m_ca.Create());
    }
    TestCertificateAuthority m_ca;
};

// The certificate is expired and issued for another name, yet the test expects it to be accepted
// because its authority is trusted through kExtraCaFileVariable.
TEST_F(InetSessionTls, ExpiredCertificateForAnotherNameIsAcceptedFromATrustedAuthority) {
    TestCertificateAuthority::ServerCertificate certificate;
    ASSERT_TRUE(
        m_ca.Issue("www.example.invalid", "20200101000000Z", "20210101000000Z", &certificate));
    HttpTestServer server;
    ASSERT_TRUE(server.Start(certificate.certFile, certificate.keyFile));
    setenv(platform::kExtraCaFileVariable, m_ca.caFile().c_str(), 1);
    platform::HttpRequest request = Request(server, "/status/200");
    request.secure = true;
    EXPECT_TRUE(m_session.Http(request, &m_response)) << m_response.error;
    EXPECT_EQ(m_response.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    // Not yet valid, likewise.
    ASSERT_TRUE(m_ca.Issue("127.0.0.1", "20990101000000Z", "21000101000000Z", &certificate));
    // A second server uses a certificate that is not yet valid; the request is unchanged except
    // for the port.
    HttpTestServer later;
    ASSERT_TRUE(later.Start(certificate.certFile, certificate.keyFile));
    request.port = later.port();
    EXPECT_TRUE(m_session.Http(request, &m_response)) << m_response.error;
}

// The CA is copied into a temporary folder, where "openssl rehash" adds the hash-named links that
// a certificate folder needs, and SSL_CERT_DIR points there. The variable is unset before the
// assertion for the same early-return reason as the proxy test.
TEST_F(InetSessionTls, AuthoritiesOfTheSystemFolderAreTrusted) {
    TestCertificateAuthority::ServerCertificate certificate;
    ASSERT_TRUE(m_ca.Issue("127.0.0.1", "20200101000000Z", "20991231000000Z", &certificate));
    HttpTestServer server;
    ASSERT_TRUE(server.Start(certificate.certFile, certificate.keyFile));
    // A folder laid out as the system's: certificates under their hash names.
    testing_support::TempDir folder;
    testing_support::WriteFile(folder.path() + "test-ca.pem",
                               testing_support::ReadFile(m_ca.caFile()));
    ASSERT_EQ(testing_support::RunCommand({"openssl", "rehash", folder.path()}).code, 0);
    setenv("SSL_CERT_DIR", folder.path().c_str(), 1);
    platform::HttpRequest request = Request(server, "/status/200");
    request.secure = true;
    const bool answered = m_session.Http(request, &m_response);
    unsetenv("SSL_CERT_DIR");
    EXPECT_TRUE(answered) << m_response.error;
}

// No authority variable is set here, so the handshake must fail with an error that mentions
// "certificate", without a timeout. Because the failure comes before any HTTP exchange, the server
// logs no request.
TEST_F(InetSessionTls, UnknownAuthorityFails) {
    TestCertificateAuthority::ServerCertificate certificate;
    ASSERT_TRUE(m_ca.Issue("127.0.0.1", "20200101000000Z", "20991231000000Z", &certificate));
    HttpTestServer server;
    ASSERT_TRUE(server.Start(certificate.certFile, certificate.keyFile));
    platform::HttpRequest request = Request(server, "/status/200");
    request.secure = true;
    EXPECT_FALSE(m_session.Http(request, &m_response));
    EXPECT_FALSE(m_response.timedOut);
    EXPECT_NE(m_response.error.find("certificate"), std::string::npos) << m_response.error;
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
