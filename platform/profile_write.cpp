#include "platform/profile.h"

// Implementation notes
// - A write locks the file it opened, then checks the path still names that file: a rival may
//   have renamed a new file over it while this writer waited, and a lock on the old inode
//   guards nothing. Only the holder of the current file's lock renames, so the check is stable.
// - The new text goes to a temporary file beside the original (same file system, so rename is
//   atomic), is flushed, then renamed over it; the lock is released only after the rename.
//   Readers therefore see the old file or the new one, never a part.
// - A temporary file exists only while its writer holds the lock, so one found by the lock
//   holder was left by a writer that died; it is removed.
// - The new file is the old one's bytes with only the changed sections rewritten (see
//   profile.cpp); the old bytes come from the read cache when it holds exactly this file, so a
//   program that read the file and then writes it reads it once.
// - A path that is a symbolic link is written through to the file it names (beside that file),
//   so the link stays and its target gets the change instead of being split off.
// - A file without any write permission bit is not rewritten, even by root: the operator made
//   it read-only. A rewritten file keeps only its owner's permissions, since these files may
//   hold scrambled credentials.
// - An edit of one section reads the file once through a small buffer to find that section, and
//   the new file is the bytes before it and after it copied by the kernel around the section's
//   new text. Only a file with LF line ends and a final LF goes this way, since a rewrite mends
//   the others; an edit that reached beyond the section runs again on the whole document.
// - When the edit changes nothing no file is written, and a file this call had to create for
//   its lock is removed again, so deleting from a missing file leaves no empty file behind.

#include "platform/file.h"
#include "platform/file_pieces.h"
#include "platform/profile_scan.h"
#include "platform/system_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Each reopen means another writer replaced the file, so the loop always makes progress; the
// limit only stops a file that something outside keeps replacing.
constexpr int kMaxReopens = 10000;
// Beside "<name>" a temporary file is "<name>.kvtmp-" plus six characters from mkostemp.
constexpr std::string_view kTempMarker = ".kvtmp-";
constexpr std::size_t kTempUniqueLength = 6;

class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

bool FailSystem(std::string* error, int errorNumber) {
    return Fail(error, SystemErrorText(errorNumber));
}

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    if (slash == path.npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

void RemoveStaleTemps(const std::string& folder, const std::string& name) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = name + std::string(kTempMarker);
    while (const dirent* entry = readdir(directory)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.size() == prefix.size() + kTempUniqueLength &&
            entryName.substr(0, prefix.size()) == prefix) {
            unlinkat(dirfd(directory), entry->d_name, 0);
        }
    }
    closedir(directory);
}

// Symbolic links are this many deep at most before the name counts as unresolvable (as the
// kernel's own limit).
constexpr int kMaxLinkDepth = 40;

// The path with every symbolic link in its last component replaced by what it names; the path
// itself when it is no link (or cannot be examined).
std::string FollowFinalLinks(std::string path) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) {
            return path;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            target =
                (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = std::move(target);
    }
    return path;
}

// Opens the file, creating it when missing; *created tells which happened.
int OpenForLock(const std::string& path, bool* created) {
    for (;;) {
        *created = false;
        const int existing = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (existing >= 0 || errno != ENOENT) {
            return existing;
        }
        const int fresh = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fresh >= 0 || errno != EEXIST) {
            *created = fresh >= 0;
            return fresh;
        }
    }
}

}  // namespace

namespace {

// The edit of a file whose lock this writer holds and that the path still names; created tells
// whether this writer made the (empty) file to lock it.
struct HeldFile {
    int descriptor = -1;
    struct stat status {};
    bool created = false;
    std::string path;
    std::string folder;
    std::string name;
};

// Opens and locks the file (made when missing), then runs edit on it.
bool EditLocked(const std::string& named, const std::function<bool(const HeldFile&)>& edit,
                std::string* error) {
    HeldFile held;
    held.path = FollowFinalLinks(named);
    SplitPath(held.path, &held.folder, &held.name);
    for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
        const Descriptor file(OpenForLock(held.path, &held.created));
        if (file.get() < 0) {
            return FailSystem(error, errno);
        }
        while (flock(file.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return FailSystem(error, errno);
            }
        }
        struct stat current {};
        if (fstat(file.get(), &held.status) != 0) {
            return FailSystem(error, errno);
        }
        if (stat(held.path.c_str(), &current) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return FailSystem(error, errno);
        }
        if (held.status.st_dev != current.st_dev || held.status.st_ino != current.st_ino) {
            continue;
        }
        if (!held.created &&
            ((held.status.st_mode & 0222) == 0 || access(held.path.c_str(), W_OK) != 0)) {
            return FailSystem(error, EACCES);
        }
        held.descriptor = file.get();
        return edit(held);
    }
    return Fail(error, held.path + " keeps being replaced by another program");
}

mode_t ModeFor(const HeldFile& held) { return held.created ? 0600 : (held.status.st_mode & 0700); }

// The whole file as a document, edited and written back; the descriptor must be at the start.
bool EditWholeFile(const HeldFile& held, const std::function<bool(ProfileDocument&)>& edit,
                   std::string* error) {
    ProfileDocument document;
    if (const auto cached = CachedProfile(held.path, held.status)) {
        document = *cached;
    } else {
        std::string text;
        if (!ReadProfileBytes(held.descriptor, static_cast<std::size_t>(held.status.st_size),
                              &text)) {
            return FailSystem(error, errno);
        }
        document = ProfileDocumentAccess::FromScan(ScanProfileText(std::move(text)));
    }
    if (!edit(document)) {
        if (held.created) {
            unlink(held.path.c_str());
        }
        return true;
    }
    RemoveStaleTemps(held.folder, held.name);
    std::vector<std::string_view> pieces;
    std::deque<std::string> owned;
    ProfileDocumentAccess::Pieces(document, &pieces, &owned);
    const bool replaced = WritePiecesWithMode(held.path, pieces, ModeFor(held), error);
    if (!replaced && held.created) {
        unlink(held.path.c_str());
    }
    return replaced;
}

}  // namespace

bool EditProfile(const std::string& named, const std::function<bool(ProfileDocument&)>& edit,
                 std::string* error) {
    return EditLocked(
        named, [&](const HeldFile& held) { return EditWholeFile(held, edit, error); }, error);
}

bool EditProfileSection(const std::string& named, std::string_view section,
                        const std::function<bool(ProfileDocument&)>& edit, std::string* error) {
    return EditLocked(
        named,
        [&](const HeldFile& held) {
            ProfileSectionSpan span;
            if (!LocateProfileSection(held.descriptor, section, &span)) {
                return FailSystem(error, errno);
            }
            if (span.found && span.plain) {
                ProfileDocument part =
                    ProfileDocumentAccess::FromScan(ScanProfileText(std::move(span.bytes)));
                if (!edit(part)) {
                    return true;
                }
                if (ProfileDocumentAccess::ChangesOnlyScannedSections(part)) {
                    RemoveStaleTemps(held.folder, held.name);
                    std::vector<std::string_view> texts;
                    std::deque<std::string> owned;
                    ProfileDocumentAccess::Pieces(part, &texts, &owned);
                    std::vector<FilePiece> pieces;
                    pieces.push_back(FilePiece{{}, held.descriptor, 0, span.begin});
                    for (std::string_view text : texts) {
                        pieces.push_back(FilePiece{text});
                    }
                    pieces.push_back(
                        FilePiece{{}, held.descriptor, span.end, span.fileSize - span.end});
                    return WriteFilePiecesWithMode(held.path, pieces, ModeFor(held), error);
                }
            }
            if (lseek(held.descriptor, 0, SEEK_SET) != 0) {
                return FailSystem(error, errno);
            }
            return EditWholeFile(held, edit, error);
        },
        error);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error) {
    if (!ProfileDocument::IsStorableSection(section) || !ProfileDocument::IsStorableKey(key)) {
        return Fail(error, "a section or key name that cannot be stored");
    }
    return EditProfileSection(
        path, section,
        [&](ProfileDocument& document) {
            document.Set(section, key, value);
            return true;
        },
        error);
}

bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key,
                      std::string* error) {
    if (!ProfileDocument::IsStorableSection(section) || !ProfileDocument::IsStorableKey(key)) {
        return Fail(error, "a section or key name that cannot be stored");
    }
    return EditProfileSection(
        path, section,
        [&](ProfileDocument& document) {
            if (document.Find(section, key) == nullptr) {
                return false;
            }
            document.DeleteKey(section, key);
            return true;
        },
        error);
}

bool DeleteProfileSection(const std::string& path, std::string_view section, std::string* error) {
    if (!ProfileDocument::IsStorableSection(section)) {
        return Fail(error, "a section name that cannot be stored");
    }
    return EditProfile(
        path,
        [&](ProfileDocument& document) {
            if (!document.HasSection(section)) {
                return false;
            }
            document.DeleteSection(section);
            return true;
        },
        error);
}

}  // namespace platform
