#include "platform/named.h"

// Implementation notes
// - Each object is a lock file; holding it is an exclusive flock. flock belongs to the open file
//   description, so the kernel drops it when the holder dies, and two descriptors opened
//   separately conflict even inside one process (two threads of the console exclude each other).
//   fcntl record locks would be dropped by any close of the same file anywhere in the process.
// - Descriptors are O_CLOEXEC: a child must never keep an object alive after its parent ends.
// - The existence test takes a non-blocking *shared* lock: it fails only against an exclusive
//   holder, never against another tester, so any number of modules may ask at once. It never
//   creates the file: a missing file means nobody ever held the object.
// - The object directory is private (ours, 0700, not a link) wherever it lives, and lock files
//   are opened without following links or waiting: another local user can neither plant a lock
//   nor hold one, and a planted file is an error, never a hang.

#include "platform/stop_signal.h"
#include "platform/system_error.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Between tries of a bounded lock wait: short against a lookup, long against a CPU.
constexpr useconds_t kLockRetryUs = 10000;

void SetText(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

// Creates the directory if needed and keeps it private. Refuses one that another user could have
// planted or could reach: a symbolic link, not a directory, or not ours. Checked and tightened on
// the open directory itself, so nothing can be swapped in between.
bool EnsurePrivateDirectory(const std::string& path, std::string* error) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetText(error, path + ": " + SystemErrorText(errno));
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int number = errno;
        SetText(error, path + (number == ELOOP || number == ENOTDIR
                                   ? std::string(": not a folder of its own")
                                   : ": " + SystemErrorText(number)));
        return false;
    }
    struct stat info {};
    bool usable = fstat(fd, &info) == 0;
    if (usable && info.st_uid != geteuid()) {
        SetText(error, path + ": owned by another user");
        usable = false;
    } else if (usable && (info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        SetText(error, path + ": " + SystemErrorText(errno));
        usable = false;
    }
    close(fd);
    return usable;
}

// The user's home folder: $HOME when it is a folder of ours (su may keep another user's), else
// the account's; empty when neither.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    struct stat info {};
    if (home != nullptr && home[0] == '/' && stat(home, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool IsValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Opens (creating when asked) the object's lock file; -1 with errno set and the reason in *error
// on failure. Never follows a link and never waits (a FIFO planted as a lock file would block an
// open for ever); anything but a regular file is refused.
int OpenLockFile(std::string_view name, bool create, std::string* error) {
    if (!IsValidName(name)) {
        StoreSystemError(error, EINVAL);
        errno = EINVAL;
        return -1;
    }
    const std::string directory = NamedObjectDirectory(error);
    if (directory.empty()) {
        errno = EACCES;
        return -1;
    }
    const std::string path = directory + std::string(name);
    const int flags =
        (create ? (O_RDWR | O_CREAT) : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd;
    do {
        fd = open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int number = errno;
        SetText(error, path + (number == ELOOP ? std::string(": a symbolic link")
                                               : ": " + SystemErrorText(number)));
        errno = number;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        SetText(error, path + ": not a regular file");
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// flock that resumes after a signal; false with errno on any other failure.
bool LockFile(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string NamedObjectDirectory(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime directory is to be ignored, as the XDG rules say.
    if (runtime != nullptr && runtime[0] == '/') {
        std::string path = WithoutTrailingSlashes(runtime);
        path += path == "/" ? "korvane" : "/korvane";
        // A runtime folder may be shared: ours only, as in /tmp.
        return EnsurePrivateDirectory(path, error) ? path + "/" : std::string();
    }
    // /tmp is shared by every user: only a directory of our own will do.
    const std::string shared = "/tmp/korvane-" + std::to_string(geteuid());
    std::string sharedError;
    if (EnsurePrivateDirectory(shared, &sharedError)) {
        return shared + "/";
    }
    // Anyone may take that name first; the home folder is beyond other users' reach.
    const std::string home = WithoutTrailingSlashes(HomeDirectory());
    if (!home.empty()) {
        const std::string cache = (home == "/" ? std::string() : home) + "/.cache";
        mkdir(cache.c_str(), 0700);
        const std::string path = cache + "/korvane";
        std::string homeError;
        if (EnsurePrivateDirectory(path, &homeError)) {
            return path + "/";
        }
        sharedError += "; " + homeError;
    }
    SetText(error, sharedError);
    return std::string();
}

std::string NamedObjectDirectory() { return NamedObjectDirectory(nullptr); }

bool CheckNamedObjects(std::initializer_list<std::string_view> names, std::string* error) {
    if (NamedObjectDirectory(error).empty()) {
        return false;
    }
    for (const std::string_view name : names) {
        const int fd = OpenLockFile(name, false, error);
        if (fd < 0 && errno != ENOENT) {
            return false;
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    return true;
}

NamedLock::~NamedLock() { Close(); }

NamedLock::NamedLock(NamedLock&& other) noexcept : m_fd(other.m_fd), m_held(other.m_held) {
    other.m_fd = -1;
    other.m_held = false;
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_held = other.m_held;
        other.m_fd = -1;
        other.m_held = false;
    }
    return *this;
}

bool NamedLock::Open(std::string_view name, std::string* error) {
    Close();
    m_fd = OpenLockFile(name, true, error);
    if (m_fd < 0) {
        return false;
    }
    return true;
}

bool NamedLock::Acquire() {
    if (m_fd < 0 || !LockFile(m_fd, LOCK_EX)) {
        return false;
    }
    m_held = true;
    return true;
}

bool NamedLock::AcquireWithin(std::uint32_t timeoutMs) {
    // flock has no time limit: a non-blocking try now and then, until the bound passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!TryAcquire()) {
        if (m_fd < 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline ||
            StopRequested()) {
            return false;
        }
        usleep(kLockRetryUs);
    }
    return true;
}

bool NamedLock::TryAcquire() {
    if (m_fd < 0 || !LockFile(m_fd, LOCK_EX | LOCK_NB)) {
        return false;
    }
    m_held = true;
    return true;
}

void NamedLock::Release() {
    if (m_held) {
        LockFile(m_fd, LOCK_UN);
        m_held = false;
    }
}

void NamedLock::Close() {
    Release();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool NamedObjectExists(std::string_view name) {
    const int fd = OpenLockFile(name, false, nullptr);
    if (fd < 0) {
        return false;
    }
    const bool held = !LockFile(fd, LOCK_SH | LOCK_NB) && errno == EWOULDBLOCK;
    close(fd);  // also drops the shared lock when it was taken
    return held;
}

NamedSlots::~NamedSlots() { Close(); }

bool NamedSlots::Open(std::string_view name, int count, std::string* error) {
    Close();
    if (!IsValidName(name) || count <= 0) {
        StoreSystemError(error, EINVAL);
        return false;
    }
    if (NamedObjectDirectory(error).empty()) {
        return false;
    }
    m_name = std::string(name);
    m_count = count;
    return true;
}

bool NamedSlots::TryAcquireAny() {
    if (m_heldFd >= 0) {
        return true;  // one object holds at most one unit
    }
    for (int slot = 0; slot < m_count; ++slot) {
        const int fd = OpenLockFile(m_name + "." + std::to_string(slot), true, nullptr);
        if (fd < 0) {
            continue;
        }
        if (LockFile(fd, LOCK_EX | LOCK_NB)) {
            m_heldFd = fd;
            return true;
        }
        close(fd);
    }
    return false;
}

void NamedSlots::Release() {
    if (m_heldFd >= 0) {
        LockFile(m_heldFd, LOCK_UN);
        close(m_heldFd);
        m_heldFd = -1;
    }
}

void NamedSlots::Close() {
    Release();
    m_name.clear();
    m_count = 0;
}

}  // namespace platform
