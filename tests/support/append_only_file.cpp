/*
 * Sets the append-only inode attribute on a file for the object's lifetime and restores the old
 * flags on destruction. Any failed step records a reason instead. The descriptor stays open from
 * constructor to destructor and is the handle both ioctl calls use.
 */
#include "tests/support/append_only_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing_support {

ScopedAppendOnlyFile::ScopedAppendOnlyFile(const std::string& path) {
    // Read-only is enough for the flag ioctls. O_NOFOLLOW makes a symlink fail rather than
    // changing its target.
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        m_reason = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    // The kernel reads and writes an int, whatever the request's declared type says.
    if (ioctl(m_fd, FS_IOC_GETFLAGS, &m_oldFlags) != 0) {
        m_reason = std::string("no file attributes here: ") + std::strerror(errno);
        return;
    }
    int flags = m_oldFlags | FS_APPEND_FL;
    if (ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0) {
        m_reason = std::string("cannot make a file append-only: ") + std::strerror(errno);
        return;
    }
    // Set only after the new flags are in place, so the destructor writes the old flags back only
    // when it changed them.
    m_active = true;
}

ScopedAppendOnlyFile::~ScopedAppendOnlyFile() {
    if (m_active) {
        ioctl(m_fd, FS_IOC_SETFLAGS, &m_oldFlags);
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

}  // namespace testing_support
