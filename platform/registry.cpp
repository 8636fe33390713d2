/*
 * Maps a settings store of backslash-separated key paths and named, typed values onto one INI
 * file. Each key path is a section and each value is one line whose text carries a type marker.
 * Reads go through LoadProfile. Writes go through EditProfile with a callback whose result says
 * whether anything changed: false leaves the file untouched and lets the call still report
 * success. The public methods normalise their key first and reject paths with line breaks, and
 * every method except the existence and listing queries also rejects the empty root.
 */
#include "platform/registry.h"

// Implementation notes
// - The store is an INI file written through EditProfile, so every change is a locked, atomic
//   read-modify-write and readers share the parse cache. One section per key path, spelled as
//   first created; one line per value: `Name=dword:2` or `Name=sz:"text"`.
// - Text is quoted, so blanks at either end survive the INI layer's trimming, and escaped
//   (\\ \" \n \r \t \xHH for other control bytes) so any bytes round-trip, line breaks and NULs
//   included. Other bytes, UTF-8 above all, are kept as they are so the file stays readable.
// - Paths are normalised before use: elements trimmed, empty elements dropped, so "A\\B\" is
//   "A\B". A key exists when its section or any section below it does, so a store edited by
//   hand without the parent sections still lists and deletes as expected.
// - The unnamed value is stored under the name "@", as the usual text form of such stores does.

#include "platform/profile.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace platform {
namespace {

constexpr std::string_view kDwordMarker = "dword:";
constexpr std::string_view kStringMarker = "sz:";
constexpr std::string_view kUnnamedValue = "@";

// Only space and tab count as blanks; other whitespace stays part of a path element.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The path with elements trimmed and empty ones dropped; nothing when it holds a line break.
std::optional<std::string> NormaliseKey(std::string_view key) {
    // A line break would end the section header line, so such a path is refused outright rather
    // than altered.
    if (key.find_first_of("\r\n") != key.npos) {
        return std::nullopt;
    }
    std::string normal;
    std::size_t start = 0;
    // The `<=` lets the last element, after the final backslash, be taken as well. An empty or
    // all-blank key yields "", which callers read as the root.
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == key.npos) {
            end = key.size();
        }
        std::string_view element = key.substr(start, end - start);
        while (!element.empty() && IsBlank(element.front())) {
            element.remove_prefix(1);
        }
        while (!element.empty() && IsBlank(element.back())) {
            element.remove_suffix(1);
        }
        if (!element.empty()) {
            if (!normal.empty()) {
                normal += '\\';
            }
            normal += element;
        }
        start = end + 1;
    }
    return normal;
}

// The empty name and the name "@" therefore address the same line.
std::string ValueKey(std::string_view name) {
    return std::string(name.empty() ? kUnnamedValue : name);
}

// Whether path is key itself (or below it, when below is set); both normalised, root is "".
bool IsAtOrBelow(std::string_view path, std::string_view key) {
    // Despite the note above, there is no flag: a path strictly below key always matches too. The
    // root contains every path.
    if (key.empty()) {
        return true;
    }
    if (path.size() < key.size() || !EqualsIgnoreAsciiCase(path.substr(0, key.size()), key)) {
        return false;
    }
    // Requiring a backslash right after the prefix keeps "A\BC" from counting as below "A\B",
    // while "a\b\c" does count. The prefix is compared ignoring ASCII case.
    return path.size() == key.size() || path[key.size()] == '\\';
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string EncodeString(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded(kStringMarker);
    encoded += '"';
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Worked example: text with a tab and the byte 0x01 between "a" and "b" is stored as
        // sz:"a\t\x01b". Bytes 0x80 and above are copied unchanged.
        switch (c) {
            case '\\':
                encoded += "\\\\";
                break;
            case '"':
                encoded += "\\\"";
                break;
            case '\n':
                encoded += "\\n";
                break;
            case '\r':
                encoded += "\\r";
                break;
            case '\t':
                encoded += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    encoded += "\\x";
                    encoded += kHex[byte >> 4];
                    encoded += kHex[byte & 0x0F];
                } else {
                    encoded += c;
                }
        }
    }
    encoded += '"';
    return encoded;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Accepts the marker in any ASCII case. Any stored text that does not follow the escape rules
// gives nothing, not a partial value.
std::optional<std::string> DecodeString(std::string_view stored) {
    if (!StartsWithIgnoreCase(stored, kStringMarker)) {
        return std::nullopt;
    }
    std::string_view quoted = stored.substr(kStringMarker.size());
    // Only the first and last characters must be quotes; a bare quote inside is kept as a literal
    // character.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string value;
    value.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            value += quoted[i];
            continue;
        }
        // A backslash that is the last character inside the quotes has nothing to escape, so the
        // text is rejected.
        if (++i == quoted.size()) {
            return std::nullopt;
        }
        switch (quoted[i]) {
            case '\\':
                value += '\\';
                break;
            case '"':
                value += '"';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'x': {
                // With i at the 'x', both i+1 and i+2 must lie inside the quotes. For example,
                // "\x7F" gives byte 127, and "\x7" is rejected.
                if (i + 2 >= quoted.size()) {
                    return std::nullopt;
                }
                const int high = HexDigit(quoted[i + 1]);
                const int low = HexDigit(quoted[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                value += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return value;
}

// A string value read through this yields nothing, because its marker differs. The type is
// therefore enforced on read.
std::optional<std::uint32_t> DecodeDword(std::string_view stored) {
    if (!StartsWithIgnoreCase(stored, kDwordMarker)) {
        return std::nullopt;
    }
    const std::string_view digits = stored.substr(kDwordMarker.size());
    // At most ten digits keeps the uint64 sum below 10^10, so it cannot overflow. The range check
    // below then rejects, for example, dword:4294967296. Signs, blanks and hex are not accepted,
    // but leading zeros are.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Creates the missing folders of path (mode 0700), as the store's folder must be private.
bool MakeFolders(const std::string& folder) {
    struct stat status {};
    // An empty folder means the root or the current directory, so there is nothing to make. An
    // existing path that is not a directory fails.
    if (folder.empty() || stat(folder.c_str(), &status) == 0) {
        return folder.empty() || S_ISDIR(status.st_mode);
    }
    const std::size_t slash = folder.rfind('/');
    // Parents are made first by recursion. Folders that already exist keep their mode.
    if (slash != folder.npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
        return false;
    }
    // EEXIST counts as success, since another process may create the same folder between the stat
    // and the mkdir.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/registry" and "registry" both give "", for which MakeFolders does nothing.
    return slash == path.npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The value's text as stored, type marker included; nothing when the key or value is missing.
std::optional<std::string> StoredValue(const std::string& path, std::string_view key,
                                       std::string_view name) {
    const auto section = NormaliseKey(key);
    // The root holds no values, so its empty name is refused.
    if (!section || section->empty()) {
        return std::nullopt;
    }
    const auto document = LoadProfile(path);
    const std::string* stored = document->Find(*section, ValueKey(name));
    // The pointer refers into the document, which is released on return, so the text is copied
    // first.
    return stored == nullptr ? std::nullopt : std::optional<std::string>(*stored);
}

void AddKeyWithParents(ProfileDocument& document, std::string_view key) {
    // For "A\B\C" this adds "A", then "A\B", then "A\B\C", so listing from any ancestor finds the
    // key.
    for (std::size_t end = key.find('\\'); end != key.npos; end = key.find('\\', end + 1)) {
        document.AddSection(key.substr(0, end));
    }
    document.AddSection(key);
}

}  // namespace

SettingsStore SettingsStore::Default() { return SettingsStore(DefaultPath()); }

std::string SettingsStore::DefaultPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. With no HOME and no passwd entry, the path falls back
    // to one under "/.config".
    if (configHome != nullptr && configHome[0] == '/') {
        return std::string(configHome) + "/korvane/registry";
    }
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
        home = entry->pw_dir;
    }
    return home + "/.config/korvane/registry";
}

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path)) {}

std::optional<std::uint32_t> SettingsStore::QueryDword(std::string_view key,
                                                       std::string_view name) const {
    const auto stored = StoredValue(m_path, key, name);
    return stored ? DecodeDword(*stored) : std::nullopt;
}

std::optional<std::string> SettingsStore::QueryString(std::string_view key,
                                                      std::string_view name) const {
    const auto stored = StoredValue(m_path, key, name);
    return stored ? DecodeString(*stored) : std::nullopt;
}

bool SettingsStore::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
    // std::to_string of a uint32 gives plain decimal digits, exactly the form DecodeDword accepts.
    return SetValue(key, name, std::string(kDwordMarker) + std::to_string(value));
}

bool SettingsStore::SetString(std::string_view key, std::string_view name, std::string_view value) {
    return SetValue(key, name, EncodeString(value));
}

bool SettingsStore::SetValue(std::string_view key, std::string_view name,
                             const std::string& stored) {
    const auto section = NormaliseKey(key);
    const std::string valueKey = ValueKey(name);
    // The folders must exist before EditProfile, which creates the file it locks and cannot do so
    // in a missing folder.
    if (!section || section->empty() || !ProfileDocument::IsStorableKey(valueKey) ||
        !MakeFolders(FolderOf(m_path))) {
        return false;
    }
    return EditProfile(m_path, [&](ProfileDocument& document) {
        AddKeyWithParents(document, *section);
        document.Set(*section, valueKey, stored);
        // Returning true always rewrites the file, even when the value is already stored.
        return true;
    });
}

bool SettingsStore::CreateKey(std::string_view key) {
    const auto section = NormaliseKey(key);
    if (!section || section->empty() || !MakeFolders(FolderOf(m_path))) {
        return false;
    }
    return EditProfile(m_path, [&](ProfileDocument& document) {
        // An existing key changes nothing, and EditProfile then reports success, so CreateKey
        // returns true for an existing key as well as for a new one. A key present only through
        // sections below it gets its own section.
        if (document.HasSection(*section)) {
            return false;
        }
        AddKeyWithParents(document, *section);
        return true;
    });
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
    const auto section = NormaliseKey(key);
    const std::string valueKey = ValueKey(name);
    if (!section || section->empty() || !ProfileDocument::IsStorableKey(valueKey)) {
        return false;
    }
    bool existed = false;
    const bool written = EditProfile(m_path, [&](ProfileDocument& document) {
        existed = document.Find(*section, valueKey) != nullptr;
        document.DeleteKey(*section, valueKey);
        // Returning false when the value is absent means nothing is written, and a file made only
        // for the lock is removed. The method then returns false, although EditProfile succeeded.
        return existed;
    });
    return written && existed;
}

bool SettingsStore::DeleteKeyTree(std::string_view key) {
    const auto doomed = NormaliseKey(key);
    if (!doomed || doomed->empty()) {
        return false;
    }
    bool existed = false;
    const bool written = EditProfile(m_path, [&](ProfileDocument& document) {
        for (const std::string& name : document.SectionNames()) {
            const auto normal = NormaliseKey(name);
            if (normal && !normal->empty() && IsAtOrBelow(*normal, *doomed)) {
                document.DeleteSection(name);
                existed = true;
            }
        }
        return existed;
    });
    return written && existed;
}

bool SettingsStore::KeyExists(std::string_view key) const {
    const auto wanted = NormaliseKey(key);
    if (!wanted) {
        return false;
    }
    // The root always exists, even when the file is missing.
    if (wanted->empty()) {
        return true;
    }
    for (const std::string& name : LoadProfile(m_path)->SectionNames()) {
        const auto normal = NormaliseKey(name);
        if (normal && IsAtOrBelow(*normal, *wanted)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> SettingsStore::SubkeyNames(std::string_view key) const {
    std::vector<std::string> names;
    const auto parent = NormaliseKey(key);
    if (!parent) {
        return names;
    }
    std::unordered_set<std::string> seen;
    for (const std::string& name : LoadProfile(m_path)->SectionNames()) {
        const auto normal = NormaliseKey(name);
        // The size test drops the parent's own section, leaving only sections strictly below it.
        if (!normal || normal->size() <= parent->size() || !IsAtOrBelow(*normal, *parent)) {
            continue;
        }
        std::string_view rest = *normal;
        // For the root there is no separator to skip.
        rest.remove_prefix(parent->empty() ? 0 : parent->size() + 1);
        const std::string child(rest.substr(0, rest.find('\\')));
        // Duplicates are found ignoring ASCII case. The first spelling met in section order is
        // kept, so sections "A\B\C", "a\b" and "A\D" list "B" and "D" under "A".
        if (seen.insert(ToLowerAscii(child)).second) {
            names.push_back(child);
        }
    }
    return names;
}

}  // namespace platform
