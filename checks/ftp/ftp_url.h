#pragma once

// Splits the URL of an FTP task as the task dialog and the check both read it.

#include <string>
#include <string_view>

struct FtpUrlParts {
    std::string host;
    int port = 21;  // the URL's port, or 21
    // The path with its query and fragment, escapes undone: what RETR names.
    std::string remotePath;
};

// ftp:// [user-info "@"] host [":" port] path, the scheme in any case. False with the "URL is
// malformed" text when the URL does not split, is no ftp URL, names no file (no path, or one
// ending in "/", whatever query follows), or names one with a control character.
bool SplitFtpUrl(std::string_view url, FtpUrlParts* parts, std::string* error);
