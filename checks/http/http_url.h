#pragma once

// Splits the URL of an HTTP task as the task dialog and the check both read it.

#include <string>
#include <string_view>

struct HttpUrlParts {
    bool secure = false;  // https
    std::string host;     // may be empty ("http:///x")
    int port = 80;        // the URL's port, or its scheme's default
    bool portGiven = false;
    std::string path;      // "/" when the URL has none; escapes as typed
    std::string query;     // with its "?", or empty
    std::string fragment;  // with its "#", or empty
};

// The "URL is malformed" text of a URL that does not split.
inline constexpr std::string_view kBadUrlText = "URLの書式が間違っています。";

// scheme "://" [user-info "@"] host [":" port] [path] ["?" query] ["#" fragment], the scheme
// http or https in any case, the port 1 to 65535. False with kBadUrlText otherwise.
bool SplitHttpUrl(std::string_view url, HttpUrlParts* parts, std::string* error);
