#include "platform/file.h"

// Implementation notes
// - The temporary file gets its final size before the bytes go in (fallocate), so a large file's
//   blocks are allocated at once instead of page by page.
// - Pieces in memory go out in as few writev calls as the vector limit allows; ranges of another
//   file are copied by the kernel (copy_file_range), falling back to reads and writes where the
//   file system cannot.

#include "platform/file_pieces.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

bool Fail(std::string* error, int errorNumber) {
    StoreSystemError(error, errorNumber);
    return false;
}

// Writes every byte the vectors name, with as few calls as the vector limit allows.
bool WriteVectors(int descriptor, std::vector<iovec> vectors) {
    std::size_t next = 0;
    while (next < vectors.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t put = writev(descriptor, vectors.data() + next, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        // Past the vectors written whole, then into the one written in part.
        auto left = static_cast<std::size_t>(put);
        while (next < vectors.size() && left >= vectors[next].iov_len) {
            left -= vectors[next].iov_len;
            ++next;
        }
        if (left > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return true;
}

bool WriteAll(int descriptor, std::string_view text) {
    return text.empty() ||
           WriteVectors(descriptor, {iovec{const_cast<char*>(text.data()), text.size()}});
}

// The memory pieces [first, last) in one go.
bool WriteGathered(int descriptor, const FilePiece* first, const FilePiece* last) {
    std::vector<iovec> vectors;
    for (const FilePiece* piece = first; piece != last; ++piece) {
        if (!piece->bytes.empty()) {
            vectors.push_back(iovec{const_cast<char*>(piece->bytes.data()), piece->bytes.size()});
        }
    }
    return WriteVectors(descriptor, std::move(vectors));
}

// Bytes per read and write when the kernel cannot copy a range itself.
constexpr std::size_t kCopyChunk = 256 * 1024;

bool CopyRange(int to, const FilePiece& piece) {
    auto offset = static_cast<off_t>(piece.offset);
    std::uint64_t left = piece.size;
    bool kernelCopies = true;
    std::string buffer;
    while (left > 0) {
        if (kernelCopies) {
            const ssize_t copied = copy_file_range(piece.descriptor, &offset, to, nullptr,
                                                   static_cast<std::size_t>(left), 0);
            if (copied > 0) {
                left -= static_cast<std::uint64_t>(copied);
                continue;
            }
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            if (copied < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopies = false;
                continue;
            }
            if (copied == 0) {
                errno = EIO;  // the file ended before the range did
            }
            return false;
        }
        buffer.resize(kCopyChunk);
        const ssize_t got =
            pread(piece.descriptor, buffer.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk)), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO;
            }
            return false;
        }
        if (!WriteAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
        offset += got;
        left -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool WritePieces(int descriptor, const std::vector<FilePiece>& pieces) {
    const FilePiece* piece = pieces.data();
    const FilePiece* const end = piece + pieces.size();
    while (piece != end) {
        if (piece->descriptor >= 0) {
            if (!CopyRange(descriptor, *piece)) {
                return false;
            }
            ++piece;
            continue;
        }
        const FilePiece* memoryEnd = piece;
        while (memoryEnd != end && memoryEnd->descriptor < 0) {
            ++memoryEnd;
        }
        if (!WriteGathered(descriptor, piece, memoryEnd)) {
            return false;
        }
        piece = memoryEnd;
    }
    return true;
}

bool Replace(const std::string& path, std::string_view text, mode_t mode, std::string* error) {
    return WriteFilePiecesWithMode(path, {FilePiece{text}}, mode, error);
}

}  // namespace

bool WritePiecesWithMode(const std::string& path, const std::vector<std::string_view>& pieces,
                         unsigned mode, std::string* error) {
    std::vector<FilePiece> filePieces;
    filePieces.reserve(pieces.size());
    for (std::string_view piece : pieces) {
        filePieces.push_back(FilePiece{piece});
    }
    return WriteFilePiecesWithMode(path, filePieces, mode, error);
}

bool WriteFilePiecesWithMode(const std::string& path, const std::vector<FilePiece>& pieces,
                             unsigned mode, std::string* error) {
    // Beside the target, so the rename stays on one file system.
    std::string tempPath = path + ".kvtmp-XXXXXX";
    const int temp = mkostemp(tempPath.data(), O_CLOEXEC);
    if (temp < 0) {
        return Fail(error, errno);
    }
    // Sized before it is written: the file system then allocates its blocks in one go, which
    // makes writing, flushing and later freeing a large file cheaper. Only a help: a file system
    // that cannot leaves the writes to grow the file.
    std::uint64_t size = 0;
    for (const FilePiece& piece : pieces) {
        size += piece.descriptor >= 0 ? piece.size : piece.bytes.size();
    }
    if (size > 0) {
        fallocate(temp, 0, 0, static_cast<off_t>(size));
    }
    const bool written =
        fchmod(temp, static_cast<mode_t>(mode & 07777)) == 0 && WritePieces(temp, pieces);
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

namespace {

// Writes text at the end in one call; takes back a part written without room; closes.
int AppendThrough(int descriptor, std::string_view text) {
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

// How often a name that keeps changing under us is cleared before the append gives up.
constexpr int kPrivateOpenAttempts = 3;

// A regular file of one name at path, opened to append, made 0600 when new; whatever else stands
// at the name is removed first. -1 with errno.
int OpenPrivateForAppend(const std::string& path) {
    for (int attempt = 0; attempt < kPrivateOpenAttempts; ++attempt) {
        int descriptor =
            open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor >= 0) {
            struct stat info {};
            if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
                return descriptor;
            }
            close(descriptor);
        } else if (errno == ENOENT) {
            descriptor =
                open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     0600);
            if (descriptor >= 0 || errno != EEXIST) {
                return descriptor;
            }
            continue;
        } else if (errno != ELOOP && errno != ENXIO) {
            // ELOOP: a symbolic link; ENXIO: a FIFO nobody reads.
            return -1;
        }
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int AppendWhole(const std::string& path, std::string_view text) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return errno;
    }
    return AppendThrough(descriptor, text);
}

int AppendWholePrivate(const std::string& path, std::string_view text) {
    const int descriptor = OpenPrivateForAppend(path);
    if (descriptor < 0) {
        return errno;
    }
    // Also an existing file: one left readable by a copy or a restored backup must not go on
    // receiving private text. Through the descriptor, so never through a link; and only where it
    // is not 0600 already, as an append-only file (chattr +a) refuses any change of mode. A new
    // file may have less than 0600 under a narrow umask, and would take no later entry.
    struct stat info {};
    if (fstat(descriptor, &info) != 0 ||
        ((info.st_mode & 07777) != 0600 && fchmod(descriptor, 0600) != 0)) {
        const int failure = errno;
        close(descriptor);
        return failure;
    }
    return AppendThrough(descriptor, text);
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
