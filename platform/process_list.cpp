/*
 * Finds processes by their executable through /proc: each numeric entry's exe link is first
 * matched by device and inode against the file at the path, and only when that fails is the link's
 * text, stripped of the kernel's " (deleted)" mark, compared with the path made canonical at its
 * folder. An entry whose link cannot be read matches nothing.
 */
#include "platform/process_list.h"

#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string ReadLink(const std::string& path) {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    // A link that fills the whole buffer may have been cut short, so it is treated like a failed
    // read.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// The canonical path of the folder holding path, plus the file name: the file itself may be gone.
std::string CanonicalPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // For "/tool" the slash is at 0, so the folder resolved is "/".
    char* folder = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (folder == nullptr) {
        // An unresolvable folder leaves the path to be compared as given.
        return path;
    }
    std::string canonical(folder);
    std::free(folder);
    if (!canonical.ends_with('/')) {
        canonical += '/';
    }
    return canonical + path.substr(slash + 1);
}

}  // namespace

std::vector<int> ProcessesRunningProgram(const std::string& programPath) {
    std::vector<int> found;
    if (programPath.empty() || programPath[0] != '/') {
        return found;
    }
    const std::string wanted = CanonicalPath(programPath);
    struct stat target {};
    const bool targetExists = stat(programPath.c_str(), &target) == 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips "self", "." and every other name that is not wholly a positive number.
        if (pid <= 0 || end == entry->d_name || *end != '\0') {
            continue;
        }
        const std::string exe = "/proc/" + std::string(entry->d_name) + "/exe";
        struct stat running {};
        if (targetExists && stat(exe.c_str(), &running) == 0 && running.st_dev == target.st_dev &&
            running.st_ino == target.st_ino) {
            found.push_back(static_cast<int>(pid));
            continue;
        }
        std::string link = ReadLink(exe);
        if (link.ends_with(kDeletedMark)) {
            link.resize(link.size() - kDeletedMark.size());
        }
        // The empty check keeps unreadable links from matching an empty canonical path.
        if (!link.empty() && link == wanted) {
            found.push_back(static_cast<int>(pid));
        }
    }
    closedir(processes);
    return found;
}

}  // namespace platform
