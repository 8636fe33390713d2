// How task URLs split, for the dialog and for the request.

#include "checks/http/http_url.h"

#include "checks/http/HttpCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row per URL. The expected parts are checked only when ok is true.
struct SplitCase {
    const char* name;
    std::string url;
    bool ok;
    bool secure;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* fragment;
};

// The rows show the splitting rules. Port 80 or 443 comes from the scheme, which matches in any
// case. A missing path becomes "/". The query keeps its '?' and the fragment its '#', and escapes
// stay as typed. Login text is dropped up to the last '@', so "u:p@ss@host" yields "host". An
// empty host passes, while ports outside 1 to 65535 fail.
TEST(SplitHttpUrl, Table) {
    const SplitCase cases[] = {
        {"scheme and host", "http://www.example.com", true, false, "www.example.com", 80, "/", "",
         ""},
        {"https default port", "https://example.com/a", true, true, "example.com", 443, "/a", "",
         ""},
        {"scheme in capitals", "HTTPS://Example.com/", true, true, "Example.com", 443, "/", "", ""},
        {"explicit port", "http://h:8080/x/y", true, false, "h", 8080, "/x/y", "", ""},
        {"explicit default port", "https://h:443", true, true, "h", 443, "/", "", ""},
        {"empty port", "http://h:/p", true, false, "h", 80, "/p", "", ""},
        {"query", "http://h/p?a=1&b=2", true, false, "h", 80, "/p", "?a=1&b=2", ""},
        {"query without path", "http://h?a=1", true, false, "h", 80, "/", "?a=1", ""},
        {"fragment", "http://h/p?q#frag", true, false, "h", 80, "/p", "?q", "#frag"},
        {"escapes as typed", "http://h/%7Euser/a%20b?x=%2F", true, false, "h", 80, "/%7Euser/a%20b",
         "?x=%2F", ""},
        {"login in the URL is dropped", "http://u:p@h:81/", true, false, "h", 81, "/", "", ""},
        {"password holding @", "http://u:p@ss@host/", true, false, "host", 80, "/", "", ""},
        {"empty host", "http:///p", true, false, "", 80, "/p", "", ""},
        {"scheme alone", "http://", true, false, "", 80, "/", "", ""},
        {"ftp", "ftp://h/", false, false, "", 0, "", "", ""},
        {"no scheme", "www.example.com/", false, false, "", 0, "", "", ""},
        {"scheme without slashes", "http:h/", false, false, "", 0, "", "", ""},
        {"port zero", "http://h:0/", false, false, "", 0, "", "", ""},
        {"port too large", "http://h:65536/", false, false, "", 0, "", "", ""},
        {"port not a number", "http://h:8o/", false, false, "", 0, "", "", ""},
        {"empty", "", false, false, "", 0, "", "", ""},
    };
    for (const SplitCase& row : cases) {
        SCOPED_TRACE(row.name);
        HttpUrlParts parts;
        std::string error;
        // ASSERT stops the whole test on a wrong ok flag, since comparing the parts after that
        // would mean nothing.
        ASSERT_EQ(SplitHttpUrl(row.url, &parts, &error), row.ok);
        if (!row.ok) {
            // Every rejected URL reports the same kBadUrlText message.
            EXPECT_EQ(error, kBadUrlText);
            continue;
        }
        EXPECT_EQ(parts.secure, row.secure);
        EXPECT_EQ(parts.host, row.host);
        EXPECT_EQ(parts.port, row.port);
        EXPECT_EQ(parts.path, row.path);
        EXPECT_EQ(parts.query, row.query);
        EXPECT_EQ(parts.fragment, row.fragment);
    }
}

struct CrackCase {
    const char* name;
    std::string url;
    // taskPort is passed in through the port argument; port is what CrackHttpUrl must leave in it.
    int taskPort;
    int port;
    int secure;
    const char* object;
    const char* referrer;
};

TEST(CrackHttpUrl, PortObjectAndReferrer) {
    const CrackCase cases[] = {
        {"host only", "http://h", 80, 80, 0, "/", "http://h/"},
        {"query goes to the object only", "http://h/p/q?x=1#f", 80, 80, 0, "/p/q?x=1",
         "http://h/p/q"},
        {"https without port keeps the task's", "https://h/", 443, 443, 1, "/", "https://h/"},
        {"named other port wins", "https://h:8443/", 443, 8443, 1, "/", "https://h/"},
        {"named default port keeps the task's", "http://h:80/", 8080, 8080, 0, "/", "http://h/"},
    };
    for (const CrackCase& row : cases) {
        SCOPED_TRACE(row.name);
        int port = row.taskPort;
        // Starting at -1 proves CrackHttpUrl writes 0 or 1 itself.
        int secure = -1;
        std::string host, object, referrer, error;
        ASSERT_TRUE(CHttpCheck::CrackHttpUrl(row.url, port, secure, host, object, referrer, error));
        EXPECT_EQ(port, row.port);
        EXPECT_EQ(secure, row.secure);
        EXPECT_EQ(host, "h");
        EXPECT_EQ(object, row.object);
        EXPECT_EQ(referrer, row.referrer);
    }
}

// Three characters after the first blank are parsed as a number, or the first three characters
// when there is no blank. Leading digits count ("2x0" gives 2) and a sign is kept ("-12"). Zero,
// no digits and empty input all give -1.
TEST(StatusOf, ReadsTheThreeCharactersAfterTheFirstBlank) {
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.1 200 OK"), 200);
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.0 404"), 404);
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.1 2x0 Odd"), 2);
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.1 abc"), -1);
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.1 000 Zero"), -1);
    EXPECT_EQ(CHttpCheck::StatusOf("HTTP/1.1 -12"), -12);
    EXPECT_EQ(CHttpCheck::StatusOf("301Moved"), 301);
    EXPECT_EQ(CHttpCheck::StatusOf(""), -1);
}

}  // namespace
