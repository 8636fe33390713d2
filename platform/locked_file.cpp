#include "platform/locked_file.h"

// Implementation notes
// - The lock belongs to the open file, not the name: after taking it, the name must still lead to
//   the same file, or a holder that removed the file just before would hand it to us (and a
//   third process could lock the new file of that name).
// - Opened with O_NONBLOCK, so a FIFO planted at the name cannot hang the open.

#include "platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

LockedFile::~LockedFile() { Release(); }

LockResult LockedFile::TryLock(const std::string& path, std::string* error) {
    Release();
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int failure = errno;
        if (failure == ENOENT) {
            return LockResult::Missing;
        }
        if (failure == ELOOP) {
            return LockResult::NotRegular;
        }
        StoreSystemError(error, failure);
        return LockResult::Failed;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return LockResult::NotRegular;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int failure = errno;
        close(fd);
        if (failure == EWOULDBLOCK) {
            return LockResult::Busy;
        }
        StoreSystemError(error, failure);
        return LockResult::Failed;
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        close(fd);
        return LockResult::Missing;
    }
    m_fd = fd;
    m_path = path;
    return LockResult::Locked;
}

bool LockedFile::ReadAll(std::string* text, std::string* error) {
    text->clear();
    if (m_fd < 0) {
        StoreSystemError(error, EBADF);
        return false;
    }
    if (lseek(m_fd, 0, SEEK_SET) != 0) {
        StoreSystemError(error, errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            StoreSystemError(error, errno);
            text->clear();
            return false;
        }
        if (got == 0) {
            return true;
        }
        text->append(buffer, static_cast<std::size_t>(got));
    }
}

bool LockedFile::Remove(std::string* error) {
    if (m_fd < 0) {
        StoreSystemError(error, EBADF);
        return false;
    }
    const bool removed = unlink(m_path.c_str()) == 0 || errno == ENOENT;
    if (!removed) {
        StoreSystemError(error, errno);
    }
    Release();
    return removed;
}

void LockedFile::Release() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
}

}  // namespace platform
