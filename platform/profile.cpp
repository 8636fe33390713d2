#include "platform/profile.h"

// Implementation notes
// - Every line is kept as read (less its LF or CR LF), so a rewrite reproduces the lines it does
//   not change byte for byte: comments, junk, lines before the first section.
// - A header is a line whose first non-blank byte is "[" and that holds a "]" later; the name is
//   what lies between that "[" and the last "]", so task names with brackets and "=" survive.
//   A header with an empty name still opens a section (which never matches), so the keys below
//   it are never taken for keys of the section above.
// - The first of duplicate sections or keys is the one read and written. Deleting a key removes
//   every copy of it in that section, and deleting a section removes every section of that name,
//   so a hidden duplicate never resurfaces with a stale value.
// - Readers of big task files read every key of every section, so lookups go through hash
//   indexes (section name -> sections, key -> first line) folded to ASCII lower case.

#include "platform/text.h"

#include <cstdint>
#include <unordered_map>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// The value as a reader sees it: trimmed, one pair of enclosing double quotes removed.
std::string ReadableValue(std::string_view raw) {
    std::string_view value = TrimBlanks(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            hash ^= (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
            hash *= 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return EqualsIgnoreAsciiCase(a, b);
    }
};

template <typename Value>
using FoldedMap = std::unordered_map<std::string, Value, FoldedHash, FoldedEqual>;

struct Line {
    std::string raw;
    std::string key;  // trimmed as spelled; empty when the line is not a key line
    std::string value;
};

struct Section {
    bool hasHeader = false;  // false only for the lines before the first header
    bool deleted = false;
    std::string header;
    std::string name;
    std::vector<Line> lines;
    FoldedMap<std::size_t> keys;  // first line of each key

    void IndexKeys() {
        keys.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].key.empty()) {
                keys.try_emplace(lines[i].key, i);
            }
        }
    }
};

// A header's name, or nothing when the line is not a header.
bool ParseHeader(std::string_view line, std::string* name) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() != '[') {
        return false;
    }
    const std::size_t close = text.rfind(']');
    if (close == 0 || close == text.npos) {
        return false;
    }
    *name = std::string(TrimBlanks(text.substr(1, close - 1)));
    return true;
}

Line ParseEntry(std::string_view raw) {
    Line line{std::string(raw), {}, {}};
    const std::string_view text = TrimBlanks(raw);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return line;
    }
    const std::size_t equals = text.find('=');
    if (equals == text.npos) {
        return line;
    }
    line.key = std::string(TrimBlanks(text.substr(0, equals)));
    if (!line.key.empty()) {
        line.value = ReadableValue(text.substr(equals + 1));
    }
    return line;
}

}  // namespace

struct ProfileDocument::Impl {
    std::vector<Section> sections;  // sections[0] holds the lines before any header
    FoldedMap<std::vector<std::size_t>> sectionsByName;  // live, named sections in file order

    Impl() { sections.emplace_back(); }

    Section* FindSection(std::string_view name) {
        const auto it = sectionsByName.find(TrimBlanks(name));
        return it == sectionsByName.end() ? nullptr : &sections[it->second.front()];
    }

    const Section* FindSection(std::string_view name) const {
        return const_cast<Impl*>(this)->FindSection(name);
    }

    Section& AppendSection(std::string_view name, std::string header) {
        Section section;
        section.hasHeader = true;
        section.header = std::move(header);
        section.name = std::string(name);
        sections.push_back(std::move(section));
        if (!name.empty()) {
            sectionsByName[std::string(name)].push_back(sections.size() - 1);
        }
        return sections.back();
    }
};

ProfileDocument::ProfileDocument() : m_impl(std::make_unique<Impl>()) {}
ProfileDocument::~ProfileDocument() = default;
ProfileDocument::ProfileDocument(const ProfileDocument& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

ProfileDocument& ProfileDocument::operator=(const ProfileDocument& other) {
    if (this != &other) {
        m_impl = std::make_unique<Impl>(*other.m_impl);
    }
    return *this;
}

// A moved-from document stays a valid empty one.
ProfileDocument::ProfileDocument(ProfileDocument&& other) noexcept
    : m_impl(std::make_unique<Impl>()) {
    m_impl.swap(other.m_impl);
}

ProfileDocument& ProfileDocument::operator=(ProfileDocument&& other) noexcept {
    m_impl.swap(other.m_impl);
    return *this;
}

ProfileDocument ProfileDocument::Parse(std::string_view text) {
    ProfileDocument document;
    Impl& impl = *document.m_impl;
    Section* current = &impl.sections.front();
    std::size_t position = 0;
    std::string name;
    while (position < text.size()) {
        const std::size_t end = text.find('\n', position);
        std::string_view line =
            text.substr(position, end == text.npos ? text.npos : end - position);
        position = end == text.npos ? text.size() : end + 1;
        // Every CR before the LF goes with it: a line kept ending in CR would come back as a
        // CR LF line end on the next read.
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (ParseHeader(line, &name)) {
            current = &impl.AppendSection(name, std::string(line));
            continue;
        }
        current->lines.push_back(ParseEntry(line));
        const Line& added = current->lines.back();
        if (!added.key.empty()) {
            current->keys.try_emplace(added.key, current->lines.size() - 1);
        }
    }
    return document;
}

std::string ProfileDocument::Serialize() const {
    std::size_t size = 0;
    for (const Section& section : m_impl->sections) {
        if (section.deleted) {
            continue;
        }
        size += section.hasHeader ? section.header.size() + 1 : 0;
        for (const Line& line : section.lines) {
            size += line.raw.size() + 1;
        }
    }
    std::string text;
    text.reserve(size);
    for (const Section& section : m_impl->sections) {
        if (section.deleted) {
            continue;
        }
        if (section.hasHeader) {
            text += section.header;
            text += '\n';
        }
        for (const Line& line : section.lines) {
            text += line.raw;
            text += '\n';
        }
    }
    return text;
}

const std::string* ProfileDocument::Find(std::string_view section, std::string_view key) const {
    const Section* found = m_impl->FindSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    const auto it = found->keys.find(TrimBlanks(key));
    return it == found->keys.end() ? nullptr : &found->lines[it->second].value;
}

bool ProfileDocument::HasSection(std::string_view section) const {
    return m_impl->FindSection(section) != nullptr;
}

std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_impl->sections.size(); ++i) {
        const Section& section = m_impl->sections[i];
        if (section.deleted || section.name.empty()) {
            continue;
        }
        if (m_impl->sectionsByName.find(section.name)->second.front() == i) {
            names.push_back(section.name);
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> ProfileDocument::Entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const Section* found = m_impl->FindSection(section);
    if (found == nullptr) {
        return entries;
    }
    for (std::size_t i = 0; i < found->lines.size(); ++i) {
        const Line& line = found->lines[i];
        if (!line.key.empty() && found->keys.find(line.key)->second == i) {
            entries.emplace_back(line.key, line.value);
        }
    }
    return entries;
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) {
        return;
    }
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    std::string cleaned;
    cleaned.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n') {
            cleaned += c;
        }
    }
    Section* found = m_impl->FindSection(sectionName);
    if (found == nullptr) {
        found = &m_impl->AppendSection(sectionName, "[" + std::string(sectionName) + "]");
    }
    const auto it = found->keys.find(keyName);
    if (it != found->keys.end()) {
        Line& line = found->lines[it->second];
        line.value = ReadableValue(cleaned);
        line.raw = line.key + "=" + cleaned;
        return;
    }
    // After the last key line, so trailing blank lines and comments stay where they were; every
    // indexed line lies before that point and keeps its position.
    std::size_t at = found->lines.size();
    while (at > 0 && found->lines[at - 1].key.empty()) {
        --at;
    }
    Line line;
    line.key = std::string(keyName);
    line.value = ReadableValue(cleaned);
    line.raw = line.key + "=" + cleaned;
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    found->keys.emplace(std::string(keyName), at);
}

void ProfileDocument::AddSection(std::string_view section) {
    if (!IsStorableSection(section) || HasSection(section)) {
        return;
    }
    const std::string_view name = TrimBlanks(section);
    m_impl->AppendSection(name, "[" + std::string(name) + "]");
}

void ProfileDocument::DeleteKey(std::string_view section, std::string_view key) {
    Section* found = m_impl->FindSection(section);
    const std::string_view keyName = TrimBlanks(key);
    if (found == nullptr || found->keys.find(keyName) == found->keys.end()) {
        return;
    }
    std::erase_if(found->lines, [&](const Line& line) {
        return !line.key.empty() && EqualsIgnoreAsciiCase(line.key, keyName);
    });
    found->IndexKeys();
}

void ProfileDocument::DeleteSection(std::string_view section) {
    const auto it = m_impl->sectionsByName.find(TrimBlanks(section));
    if (it == m_impl->sectionsByName.end()) {
        return;
    }
    for (std::size_t index : it->second) {
        Section& doomed = m_impl->sections[index];
        doomed.deleted = true;
        doomed.lines.clear();
        doomed.lines.shrink_to_fit();
        doomed.keys.clear();
    }
    m_impl->sectionsByName.erase(it);
}

bool ProfileDocument::IsStorableSection(std::string_view section) {
    return !TrimBlanks(section).empty() && !HasLineBreak(section);
}

bool ProfileDocument::IsStorableKey(std::string_view key) {
    const std::string_view name = TrimBlanks(key);
    return !name.empty() && name.front() != '[' && name.front() != ';' &&
           name.find('=') == name.npos && !HasLineBreak(name);
}

}  // namespace platform
