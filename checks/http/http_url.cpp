/*
 * Splits an HTTP or HTTPS URL into host, port, path, query and fragment by plain string slicing,
 * with no decoding and no check of the host's form. Each failure goes through Fail, which writes
 * kBadUrlText only when the caller passed an error string.
 */
#include "checks/http/http_url.h"

#include "platform/text.h"

namespace {

bool Fail(std::string* error) {
    if (error != nullptr) {
        *error = std::string(kBadUrlText);
    }
    return false;
}

}  // namespace

bool SplitHttpUrl(std::string_view url, HttpUrlParts* parts, std::string* error) {
    *parts = HttpUrlParts{};
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return Fail(error);
    }
    const std::string scheme = platform::ToLowerAscii(url.substr(0, colon));
    if (scheme == "https") {
        parts->secure = true;
        parts->port = 443;
    } else if (scheme != "http") {
        return Fail(error);
    }
    std::string_view rest = url.substr(colon + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // A login in the URL is not the task's login: the options dialog holds that.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    const std::size_t portColon = authority.find(':');
    parts->host = std::string(authority.substr(0, portColon));
    if (portColon != std::string_view::npos) {
        const std::string_view digits = authority.substr(portColon + 1);
        // A colon with no digits, as in "host:", keeps the scheme's default port with portGiven
        // false.
        if (!digits.empty()) {
            long port = 0;
            for (char c : digits) {
                // The check comes before each multiply, so port never exceeds 655359 and cannot
                // overflow long.
                if (c < '0' || c > '9' || port > 65535) {
                    return Fail(error);
                }
                port = port * 10 + (c - '0');
            }
            if (port < 1 || port > 65535) {
                return Fail(error);
            }
            parts->port = static_cast<int>(port);
            parts->portGiven = true;
        }
    }
    // The fragment is cut off before the query is looked for, so a '?' after the '#' stays in the
    // fragment.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts->fragment = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts->query = std::string(rest.substr(question));
        rest = rest.substr(0, question);
    }
    parts->path = rest.empty() ? "/" : std::string(rest);
    return true;
}
