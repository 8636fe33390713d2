/*
 * Finds the per-user applications and desktop folders from the XDG variables, the user-dirs.dirs
 * file and home-relative fallbacks, and builds and recognizes a desktop entry that starts one
 * target. Exec quoting has two layers: QuoteExecArgument applies argument quoting first and
 * string-value escaping second. DesktopEntryStarts looks for exactly the Exec line that
 * DesktopEntryText writes, so the two must change together.
 */
#include "installer/desktop_entry.h"

#include "platform/file.h"
#include "platform/folder.h"

#include <cstdlib>

namespace {

// An XDG base variable counts only when it holds an absolute path.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // A relative or unset value gives an empty string, which callers take as a reason to use their
    // fallback.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string ConfigFolder() {
    const std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
    return config.empty() ? platform::HomeDirectory() + "/.config" : config;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path, in
// double quotes; empty when the line is missing or unusable.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
    // Example: XDG_DESKTOP_DIR="$HOME/Work" with home /home/u gives "/home/u/Work".
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        // Past a last line without a newline, start goes beyond the text, which ends the loop.
        start = end + 1;
        // The key must open the line, so a line that is indented or commented out does not match.
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
            // The first matching line decides: a malformed value gives empty, and later lines are
            // not read.
            return {};
        }
        line = line.substr(1, line.size() - 2);
        if (line.starts_with("$HOME")) {
            return home + std::string(line.substr(5));
        }
        return !line.empty() && line.front() == '/' ? std::string(line) : std::string();
    }
    return {};
}

// A string value's own escape character is the backslash.
std::string EscapeStringValue(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string ApplicationsFolder() {
    const std::string data = AbsoluteVariable("XDG_DATA_HOME");
    return (data.empty() ? platform::HomeDirectory() + "/.local/share" : data) + "/applications";
}

std::string DesktopFolder() {
    // The environment variable wins, then user-dirs.dirs under the config folder, then ~/Desktop.
    std::string desktop = AbsoluteVariable("XDG_DESKTOP_DIR");
    if (desktop.empty()) {
        std::string text;
        if (platform::ReadWholeFile(ConfigFolder() + "/user-dirs.dirs", &text) ==
            platform::FileState::Present) {
            desktop = DesktopFromUserDirs(text, platform::HomeDirectory());
        }
    }
    return desktop.empty() ? platform::HomeDirectory() + "/Desktop" : desktop;
}

// Example: a$b% becomes "a\$b%%" after argument quoting, and "a\\$b%%" once its backslash is
// doubled.
std::string QuoteExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // The Exec value is also a string value.
    return EscapeStringValue(quoted);
}

std::string DesktopEntryText(const std::string& target, const std::string& iconPath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvane\n"
           "Comment=Server monitoring console\n"
           "Exec=" +
           QuoteExecArgument(target) +
           "\n"
           "Icon=" +
           EscapeStringValue(iconPath) +
           "\n"
           "Terminal=false\n"
           "Categories=Network;Monitor;\n";
}

bool DesktopEntryStarts(std::string_view text, const std::string& target) {
    // The newline on each side makes this match only a complete line, never one that merely starts
    // or ends with this text.
    const std::string wanted = "\nExec=" + QuoteExecArgument(target) + "\n";
    return text.find(wanted) != std::string_view::npos;
}
