/*
 * Turns the user's choice of install folder into a path: the home-based default, a typed text that
 * is checked and made absolute, or a folder picked in the browser with the product folder name
 * added.
 */
#include "installer/install_folder.h"

#include "platform/folder.h"

#include <filesystem>

namespace {

constexpr std::string_view kProductFolder = "Korvane";

bool HasControlCharacter(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DefaultInstallFolder() {
    return platform::HomeDirectory() + "/" + std::string(kProductFolder);
}

bool MakeInstallFolderAbsolute(std::string_view typed, const std::string& home,
                               std::string* folder) {
    if (typed.empty() || HasControlCharacter(typed)) {
        return false;
    }
    std::string path;
    // Only a bare "~" or "~/" at the start counts as home, so "~user" falls through to the
    // relative case; home "/home/a" with "~/x" gives "/home/a/x".
    if (typed == "~" || typed.starts_with("~/")) {
        if (home.empty() || home[0] != '/') {
            return false;
        }
        path = home + std::string(typed.substr(1));
    } else if (typed[0] == '/') {
        path = std::string(typed);
    } else {
        return false;
    }
    // lexically_normal folds "." and ".." but can leave a trailing "/", as in "/a/b/." giving
    // "/a/b/"; the loop strips it and stops at size 1 so the root stays "/".
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    *folder = normal;
    return true;
}

std::string PickedInstallFolder(std::string picked) {
    // For the root, "/" becomes empty here, and the append below then gives "/Korvane".
    if (!picked.empty() && picked.back() == '/') {
        picked.pop_back();
    }
    if (!picked.ends_with(kProductFolder)) {
        picked += "/" + std::string(kProductFolder);
    }
    return picked;
}
