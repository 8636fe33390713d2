#include "platform/folder.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {
namespace {

// The whole of input into output, inside the kernel: copy_file_range where the file systems
// allow it, else sendfile (which takes any pair of regular files). False with errno set.
bool CopyContent(int input, int output) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    bool ranged = true;
    for (;;) {
        const ssize_t moved = ranged ? copy_file_range(input, nullptr, output, nullptr, kChunk, 0)
                                     : sendfile(output, input, nullptr, kChunk);
        if (moved == 0) {
            return true;
        }
        if (moved > 0 || errno == EINTR) {
            continue;
        }
        if (!ranged ||
            (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
            return false;
        }
        ranged = false;
    }
}

// The file capabilities of a program (cap_net_raw given to the ping module, say), which a copy
// would otherwise lose. Setting them needs the right to (root); without it the copy goes on
// without them, as cp does. Set after the content, since a write clears them.
void CopyCapabilities(int input, int output) {
    constexpr const char* kCapabilities = "security.capability";
    char value[256];
    const ssize_t size = fgetxattr(input, kCapabilities, value, sizeof value);
    if (size > 0) {
        fsetxattr(output, kCapabilities, value, static_cast<std::size_t>(size), 0);
    }
}

}  // namespace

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
    const int input = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (input < 0 || fstat(input, &info) != 0) {
        const int failure = errno;
        if (input >= 0) {
            close(input);
        }
        StoreSystemError(error, failure);
        return false;
    }
    // Beside the target, so the rename stays on one file system.
    std::string temp = target + ".kvtmp-XXXXXX";
    const int output = mkostemp(temp.data(), O_CLOEXEC);
    if (output < 0) {
        const int failure = errno;
        close(input);
        StoreSystemError(error, failure);
        return false;
    }
    bool copied = fchmod(output, info.st_mode & 07777) == 0 && CopyContent(input, output);
    if (copied) {
        CopyCapabilities(input, output);
    }
    copied = copied && fsync(output) == 0;
    const int failure = errno;
    close(input);
    copied = close(output) == 0 && copied;
    if (!copied || rename(temp.c_str(), target.c_str()) != 0) {
        const int renameFailure = copied ? errno : failure;
        unlink(temp.c_str());
        StoreSystemError(error, renameFailure);
        return false;
    }
    return true;
}

}  // namespace platform
