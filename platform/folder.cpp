#include "platform/folder.h"

#include "platform/file.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string HomeDirectory() {
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

bool MakeFolder(const std::string& path, std::string* error) {
    if (mkdir(path.c_str(), 0755) == 0) {
        return true;
    }
    const int failure = errno;
    if (failure == EEXIST && IsFolder(path)) {
        return true;
    }
    // Something else by that name is in the way of a folder: say so rather than "exists".
    StoreSystemError(error, failure == EEXIST ? ENOTDIR : failure);
    return false;
}

bool MakeFolderTree(const std::string& path, std::string* error) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty() || IsFolder(folder)) {
        return true;
    }
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !MakeFolderTree(folder.substr(0, slash), error)) {
        return false;
    }
    return MakeFolder(folder, error);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

std::vector<FolderEntry> ListFolder(const std::string& path) {
    std::vector<FolderEntry> entries;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        return entries;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // lstat: a link to a folder is not entered, so nothing outside is ever walked.
        struct stat info {};
        const std::string full = path + (path.ends_with('/') ? "" : "/") + name;
        if (lstat(full.c_str(), &info) != 0) {
            continue;
        }
        entries.push_back({name, S_ISDIR(info.st_mode), S_ISREG(info.st_mode)});
    }
    closedir(folder);
    return entries;
}

bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error) {
    struct stat info {};
    if (stat(source.c_str(), &info) != 0) {
        StoreSystemError(error, errno);
        return false;
    }
    std::string content;
    switch (ReadWholeFile(source, &content, error)) {
        case FileState::Present:
            break;
        case FileState::Missing:
            StoreSystemError(error, ENOENT);
            return false;
        case FileState::Unreadable:
            return false;
    }
    const int mode = static_cast<int>(info.st_mode & 07777);
    return WriteFileWithMode(target, content, static_cast<unsigned>(mode), error);
}

}  // namespace platform
