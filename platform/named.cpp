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

#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Creates the directory if needed; when mustOwn, refuses one that another user could have
// planted (a symbolic link, not a directory, or not ours) and keeps ours private.
bool EnsurePrivateDirectory(const std::string& path, bool mustOwn) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (mustOwn) {
        if (info.st_uid != geteuid()) {
            return false;
        }
        if ((info.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) {
            return false;
        }
    }
    return true;
}

bool IsValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Opens (creating when asked) the object's lock file; -1 with errno set on failure.
int OpenLockFile(std::string_view name, bool create) {
    if (!IsValidName(name)) {
        errno = EINVAL;
        return -1;
    }
    const std::string directory = NamedObjectDirectory();
    if (directory.empty()) {
        errno = EACCES;
        return -1;
    }
    const std::string path = directory + std::string(name);
    const int flags = create ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
    int fd;
    do {
        fd = open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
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

std::string NamedObjectDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime directory is to be ignored, as the XDG rules say.
    if (runtime != nullptr && runtime[0] == '/') {
        std::string path = runtime;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        path += path == "/" ? "korvane" : "/korvane";
        return EnsurePrivateDirectory(path, false) ? path + "/" : std::string();
    }
    // /tmp is shared by every user: only a directory of our own will do.
    std::string path = "/tmp/korvane-" + std::to_string(geteuid());
    return EnsurePrivateDirectory(path, true) ? path + "/" : std::string();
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
    m_fd = OpenLockFile(name, true);
    if (m_fd < 0) {
        StoreSystemError(error, errno);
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
    const int fd = OpenLockFile(name, false);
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
    if (NamedObjectDirectory().empty()) {
        StoreSystemError(error, EACCES);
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
        const int fd = OpenLockFile(m_name + "." + std::to_string(slot), true);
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
