#pragma once

// INI files with the semantics the stored data relies on: case-insensitive names, trimmed and
// unquoted values, present-but-empty distinct from absent. Writes are locked read-modify-write
// cycles that replace the file atomically; reads take no lock and share a cache of scanned files.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One INI file. Keeps the file's bytes and where its sections lie; a section is taken apart only
// when it is changed, and a rewrite copies every other section as it was, so it loses nothing.
class ProfileDocument {
public:
    ProfileDocument();
    ~ProfileDocument();
    ProfileDocument(const ProfileDocument&);
    ProfileDocument& operator=(const ProfileDocument&);
    ProfileDocument(ProfileDocument&&) noexcept;
    ProfileDocument& operator=(ProfileDocument&&) noexcept;

    // Accepts any bytes: LF or CR LF line ends, no final newline, junk lines.
    static ProfileDocument Parse(std::string_view text);
    // LF line ends, final newline.
    std::string Serialize() const;

    // The value of the first matching key of the first matching section; nullptr when absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // As Find, without a copy of the value: the view lives as long as the document is unchanged.
    std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;
    // Every key line of the first matching section in file order, duplicates included (the first
    // of them is the one that counts); views as for Value.
    void ForEachEntry(
        std::string_view section,
        const std::function<void(std::string_view key, std::string_view value)>& visit) const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> SectionNames() const;
    // Keys and values of the first matching section, in file order.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    // Replaces the key in place, or appends it to its section, or appends a new section. Names
    // that are not storable are ignored; CR and LF in the value are dropped.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void AddSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);
    void DeleteSection(std::string_view section);

    // Whether a name survives a write and a fresh parse unchanged in meaning: not empty after
    // trimming, no line break; a key also holds no "=" and does not start with "[" or ";".
    static bool IsStorableSection(std::string_view section);
    static bool IsStorableKey(std::string_view key);

private:
    friend struct ProfileDocumentAccess;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The file from the cache (re-read only when the file changed); an empty document when the
// file is missing or unreadable. Thread-safe.
std::shared_ptr<const ProfileDocument> LoadProfile(const std::string& path);

// The value, or defaultValue when the file, section or key is missing. A non-zero bufferSize
// keeps at most bufferSize - 1 bytes, cut at the last whole UTF-8 character.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue,
                              std::size_t bufferSize = 0);

// Calls visit for every key line of the first matching section, in file order with duplicates
// (the first of them is the one that counts), reading the file afresh only as far as that
// section's end: for one section of a large file that has just changed. False when the file
// cannot be read; a missing file or section calls visit for nothing and is true. The views live
// only during each call.
bool ReadProfileSection(
    const std::string& path, std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit);

// Section names in file order.
std::vector<std::string> ReadProfileSectionNames(const std::string& path);

// Runs edit on a fresh read of the file under its exclusive lock; when edit returns true the file
// is replaced atomically (new files get mode 0600, existing ones keep theirs). False with the
// system's text in *error when the file cannot be locked, read or written.
bool EditProfile(const std::string& path, const std::function<bool(ProfileDocument&)>& edit,
                 std::string* error = nullptr);

// As EditProfile for an edit of one section: edit gets a document holding only the first section
// of that name, and the file's other bytes are copied around its new text without being parsed,
// which costs far less in a file of thousands of sections. When that section is missing, the file
// is not plain LF text, or edit changes anything but that section, edit runs (again) on the whole
// file, so it must not count on running once.
bool EditProfileSection(const std::string& path, std::string_view section,
                        const std::function<bool(ProfileDocument&)>& edit,
                        std::string* error = nullptr);

// Single-step forms of EditProfile. False also for names that cannot be stored (empty key, a key
// with "=", a name with a line break); CR and LF in a value are dropped so a value stays one line.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* error = nullptr);
bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key,
                      std::string* error = nullptr);
bool DeleteProfileSection(const std::string& path, std::string_view section,
                          std::string* error = nullptr);

}  // namespace platform
