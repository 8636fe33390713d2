#include "checks/ftp/ftp_url.h"

#include "checks/http/http_url.h"
#include "platform/text.h"

namespace {

bool Fail(std::string* error) {
    if (error != nullptr) {
        *error = std::string(kBadUrlText);
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%xx" becomes its byte; a "%" not followed by two hexadecimal digits stays as typed.
std::string Unescape(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

bool SplitFtpUrl(std::string_view url, FtpUrlParts* parts, std::string* error) {
    *parts = FtpUrlParts{};
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || platform::ToLowerAscii(url.substr(0, colon)) != "ftp") {
        return Fail(error);
    }
    // The authority and path rules are those of an http URL.
    HttpUrlParts split;
    if (!SplitHttpUrl("http" + std::string(url.substr(colon)), &split, nullptr) ||
        split.host.empty()) {
        return Fail(error);
    }
    // The path names the file: a query or fragment behind a folder names none. What RETR names
    // must not be a folder either, so an escaped "/" or one in the query counts too.
    const std::string remotePath = Unescape(split.path + split.query + split.fragment);
    if (Unescape(split.path).back() == '/' || remotePath.back() == '/') {
        return Fail(error);
    }
    // CR or LF would end the command and begin another.
    for (const char c : remotePath) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return Fail(error);
        }
    }
    parts->host = split.host;
    parts->port = split.portGiven ? split.port : 21;
    parts->remotePath = remotePath;
    return true;
}
