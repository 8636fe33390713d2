#include "platform/file.h"

#include "platform/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool Fail(std::string* error, int errorNumber) {
    StoreSystemError(error, errorNumber);
    return false;
}

bool WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(descriptor, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool Replace(const std::string& path, std::string_view text, mode_t mode, std::string* error) {
    return WritePiecesWithMode(path, {text}, mode, error);
}

}  // namespace

bool WritePiecesWithMode(const std::string& path, const std::vector<std::string_view>& pieces,
                         unsigned mode, std::string* error) {
    // Beside the target, so the rename stays on one file system.
    std::string tempPath = path + ".kvtmp-XXXXXX";
    const int temp = mkostemp(tempPath.data(), O_CLOEXEC);
    if (temp < 0) {
        return Fail(error, errno);
    }
    bool written = fchmod(temp, static_cast<mode_t>(mode & 07777)) == 0;
    for (std::size_t i = 0; written && i < pieces.size(); ++i) {
        written = WriteAll(temp, pieces[i]);
    }
    if (!written || fsync(temp) != 0) {
        const int failure = errno;
        close(temp);
        unlink(tempPath.c_str());
        return Fail(error, failure);
    }
    if (close(temp) != 0 || rename(tempPath.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        unlink(tempPath.c_str());
        return Fail(error, failure);
    }
    return true;
}

FileState ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
    text->clear();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return FileState::Missing;
        }
        StoreSystemError(error, errno);
        return FileState::Unreadable;
    }
    // Sized once: a large file must not cost twice its size while it is read.
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && info.st_size > 0) {
        text->reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int failure = errno;
            close(descriptor);
            text->clear();
            StoreSystemError(error, failure);
            return FileState::Unreadable;
        }
        if (got == 0) {
            break;
        }
        text->append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return FileState::Present;
}

bool ReplaceFileWith(const std::string& path, std::string_view text, unsigned newMode,
                     std::string* error) {
    struct stat info {};
    const mode_t mode = stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777)
                                                       : static_cast<mode_t>(newMode & 07777);
    return Replace(path, text, mode, error);
}

bool WriteFileWithMode(const std::string& path, std::string_view text, unsigned mode,
                       std::string* error) {
    return Replace(path, text, static_cast<mode_t>(mode & 07777), error);
}

int AppendWhole(const std::string& path, std::string_view text) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return errno;
    }
    ssize_t put;
    do {
        put = write(descriptor, text.data(), text.size());
    } while (put < 0 && errno == EINTR);
    int failure = 0;
    if (put < 0 || static_cast<std::size_t>(put) != text.size()) {
        failure = put < 0 ? errno : ENOSPC;
        struct stat status {};
        const off_t end = lseek(descriptor, 0, SEEK_CUR);
        if (put > 0 && end >= put && fstat(descriptor, &status) == 0 && status.st_size == end) {
            [[maybe_unused]] const int ignored = ftruncate(descriptor, end - put);
        }
    }
    if (close(descriptor) != 0 && failure == 0) {
        failure = errno;
    }
    return failure;
}

int FileMode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

bool CanReadFile(const std::string& path, std::string* error) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return Fail(error, errno);
    }
    close(descriptor);
    return true;
}

bool RemoveFile(const std::string& path, std::string* error) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    return Fail(error, errno);
}

}  // namespace platform
