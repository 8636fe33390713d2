#pragma once

// The install folder as the user gives it: the default, a typed text made absolute, a folder
// picked in the browser.

#include <string>
#include <string_view>

// ~/Korvane.
std::string DefaultInstallFolder();

// The typed folder as an absolute path without a trailing "/" and without "." or ".." elements:
// "~" and "~/..." stand for the home folder. False (nothing written) for an empty text, any
// other relative text ("~user" included) and a text with control characters, so nothing is
// ever installed relative to the current directory by accident.
bool MakeInstallFolderAbsolute(std::string_view typed, const std::string& home,
                               std::string* folder);

// A folder picked in the browser: one trailing "/" dropped, then "/Korvane" appended unless the
// path already ends in "Korvane" (case-sensitive). The root gives "/Korvane".
std::string PickedInstallFolder(std::string picked);
