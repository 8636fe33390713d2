#include "platform/profile.h"

// Implementation notes
// - Readers take no lock: writers only ever rename a complete file into place, so whatever inode
//   a reader opens holds a whole file.
// - A cached parse is reused while the path still names the same inode with the same size and
//   times. The cache keeps the file open, so that inode number cannot be handed to a newer file
//   while the entry lives (a recycled number with equal size and times would pass as unchanged).
// - Scanning happens outside the mutex, so threads reading different files do not wait on each
//   other; two threads missing the same file at once both scan it and the later one is kept.
// - An entry holds the file's bytes once plus where its sections lie; a read of one key looks at
//   the lines of one section only.

#include "platform/profile_scan.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// Enough for every file the programs read; the least recently used entry goes first.
constexpr std::size_t kMaxCachedFiles = 32;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& status) {
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                        status.st_ctim};
}

struct CacheEntry {
    FileIdentity identity;
    int descriptor = -1;
    std::shared_ptr<const ProfileDocument> document;
    std::uint64_t lastUse = 0;
};

class ProfileCache {
public:
    std::shared_ptr<const ProfileDocument> Lookup(const std::string& path,
                                                  const FileIdentity& identity) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(path);
        if (it == m_entries.end() || !(it->second.identity == identity)) {
            return nullptr;
        }
        it->second.lastUse = ++m_clock;
        return it->second.document;
    }

    // Takes ownership of descriptor.
    void Store(const std::string& path, const FileIdentity& identity, int descriptor,
               std::shared_ptr<const ProfileDocument> document) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        CacheEntry& entry = m_entries[path];
        if (entry.descriptor >= 0) {
            close(entry.descriptor);
        }
        entry = CacheEntry{identity, descriptor, std::move(document), ++m_clock};
        if (m_entries.size() > kMaxCachedFiles) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse) {
                    oldest = it;
                }
            }
            close(oldest->second.descriptor);
            m_entries.erase(oldest);
        }
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, CacheEntry> m_entries;
    std::uint64_t m_clock = 0;
};

// Never destroyed: reader threads may still run while the process exits.
ProfileCache& Cache() {
    static ProfileCache* cache = new ProfileCache;
    return *cache;
}

const std::shared_ptr<const ProfileDocument>& EmptyDocument() {
    static const auto* empty =
        new std::shared_ptr<const ProfileDocument>(std::make_shared<const ProfileDocument>());
    return *empty;
}

}  // namespace

// Straight into text, one byte beyond the expected size so the end shows without growing it.
bool ReadProfileBytes(int descriptor, std::size_t sizeHint, std::string* text) {
    text->resize(sizeHint + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == text->size()) {
            text->resize(filled + 65536);  // the file grew since its size was taken
        }
        const ssize_t got = read(descriptor, text->data() + filled, text->size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            text->resize(filled);
            return true;
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::shared_ptr<const ProfileDocument> LoadProfile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return EmptyDocument();
    }
    if (auto cached = Cache().Lookup(path, IdentityOf(status))) {
        return cached;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return EmptyDocument();
    }
    std::string text;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !ReadProfileBytes(descriptor, static_cast<std::size_t>(status.st_size), &text)) {
        close(descriptor);
        return EmptyDocument();
    }
    auto document = std::make_shared<const ProfileDocument>(
        ProfileDocumentAccess::FromScan(ScanProfileText(std::move(text))));
    Cache().Store(path, IdentityOf(status), descriptor, document);
    return document;
}

std::shared_ptr<const ProfileDocument> CachedProfile(const std::string& path,
                                                     const struct stat& status) {
    return Cache().Lookup(path, IdentityOf(status));
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue,
                              std::size_t bufferSize) {
    const auto document = LoadProfile(path);
    const std::string_view result = document->Value(section, key).value_or(defaultValue);
    return bufferSize > 0 ? TruncateUtf8(result, bufferSize - 1) : std::string(result);
}

std::vector<std::string> ReadProfileSectionNames(const std::string& path) {
    return LoadProfile(path)->SectionNames();
}

}  // namespace platform
