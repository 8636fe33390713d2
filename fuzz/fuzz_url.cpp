// The URL split of HTTP tasks: a URL either splits into parts that fit together, or is refused
// with its text. The same bytes as a status line the result shows come out one line that reads
// as written.

#include "fuzz/fuzz_support.h"

#include "checks/http/http_url.h"
#include "platform/text.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(fuzz::IsOneLineText(platform::OneLineText(url)), url);
    HttpUrlParts parts;
    std::string error;
    if (!SplitHttpUrl(url, &parts, &error)) {
        FUZZ_CHECK(error == kBadUrlText, url);
        return 0;
    }
    FUZZ_CHECK(parts.port >= 1 && parts.port <= 65535, url);
    FUZZ_CHECK(!parts.path.empty() && parts.path[0] == '/', url);
    FUZZ_CHECK(parts.query.empty() || parts.query[0] == '?', url);
    FUZZ_CHECK(parts.fragment.empty() || parts.fragment[0] == '#', url);
    FUZZ_CHECK(parts.portGiven || parts.port == (parts.secure ? 443 : 80), url);
    // Every part is a piece of the URL.
    for (const std::string* part : {&parts.host, &parts.query, &parts.fragment}) {
        FUZZ_CHECK(url.find(*part) != std::string::npos, url + " part " + *part);
    }
    return 0;
}
