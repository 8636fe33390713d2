#pragma once

// The two shortcuts to the console as freedesktop desktop entries ("Korvane.desktop"): one in the
// applications menu, one on the desktop.

#include <string>
#include <string_view>

inline constexpr std::string_view kShortcutFileName = "Korvane.desktop";

// $XDG_DATA_HOME/applications, or ~/.local/share/applications.
std::string ApplicationsFolder();
// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/Desktop.
std::string DesktopFolder();

// One Exec argument in double quotes, escaped as the desktop-entry rules ask (a backslash before
// each double quote, backquote, dollar and backslash; "%" doubled), then escaped once more as a
// string value.
std::string QuoteExecArgument(std::string_view argument);

// The entry that starts target with no arguments and shows the icon file at iconPath.
std::string DesktopEntryText(const std::string& target, const std::string& iconPath);

// True when text is an entry whose Exec line is exactly the one DesktopEntryText writes for
// target, so only our own shortcut is ever removed.
bool DesktopEntryStarts(std::string_view text, const std::string& target);
