#include "platform/profile.h"

// Implementation notes
// - A document is the file's bytes plus where each section lies, found in one pass that only
//   looks at the lines starting with "[". A task file of thousands of sections is therefore read
//   at the cost of its bytes, not of a copy per line; the scan is shared, never changed, between
//   the read cache and every document made from it.
// - A section is taken apart into lines only when it is changed; a rewrite copies every other
//   section's bytes as they were. Rewritten text has LF line ends and a final newline, so only
//   bytes holding a CR (or a last line without its newline) are rewritten on the way.
// - A header is a line whose first non-blank byte is "[" and that holds a "]" later; the name is
//   what lies between that "[" and the last "]", so task names with brackets and "=" survive.
//   A header with an empty name still opens a section (which never matches), so the keys below
//   it are never taken for keys of the section above.
// - The first of duplicate sections or keys is the one read and written. Deleting a key removes
//   every copy of it in that section, and deleting a section removes every section of that name,
//   so a hidden duplicate never resurfaces with a stale value.
// - Find must hand out a string that lives with the document; values of unchanged sections are
//   copied for it once, under a lock, since cached documents are read by many threads.

#include "platform/profile_scan.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace {

constexpr std::uint32_t kNoSection = UINT32_MAX;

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

// Every CR before the LF goes with it: a line kept ending in CR would come back as a CR LF line
// end on the next read.
std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Calls visit(line) for every line of text, line ends removed, until visit returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find('\n', position);
        const std::string_view line =
            text.substr(position, end == text.npos ? text.npos : end - position);
        position = end == text.npos ? text.size() : end + 1;
        if (!visit(WithoutLineEnd(line))) {
            return;
        }
    }
}

// The value as a reader sees it: trimmed, one pair of enclosing double quotes removed.
std::string_view ReadableValue(std::string_view raw) {
    std::string_view value = TrimBlanks(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// A header's name, or false when the line is not a header.
bool ParseHeader(std::string_view line, std::string_view* name) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() != '[') {
        return false;
    }
    const std::size_t close = text.rfind(']');
    if (close == 0 || close == text.npos) {
        return false;
    }
    *name = TrimBlanks(text.substr(1, close - 1));
    return true;
}

// The start of the next line from position on that may be a header: one whose first non-blank
// byte is "["; npos when there is none. bytes must start at a line start.
std::size_t NextHeaderCandidate(std::string_view bytes, std::size_t position) {
    for (;;) {
        const std::size_t open = bytes.find('[', position);
        if (open == bytes.npos) {
            return open;
        }
        std::size_t start = open;
        while (start > 0 && IsBlank(bytes[start - 1])) {
            --start;
        }
        if (start == 0 || bytes[start - 1] == '\n') {
            return start;
        }
        position = open + 1;
    }
}

// The key (trimmed as spelled) and readable value of a key line; false for any other line.
bool ParseKeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return false;
    }
    const std::size_t equals = text.find('=');
    if (equals == text.npos) {
        return false;
    }
    *key = TrimBlanks(text.substr(0, equals));
    if (key->empty()) {
        return false;
    }
    *value = ReadableValue(text.substr(equals + 1));
    return true;
}

char FoldedAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::optional<std::string_view> FindInLines(std::string_view body, std::string_view key) {
    std::optional<std::string_view> found;
    if (key.empty()) {
        return found;
    }
    const char first = FoldedAscii(key.front());
    ForEachLine(body, [&](std::string_view line) {
        // Most lines differ in their first byte: those need no further look.
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) {
            ++start;
        }
        if (start == line.size() || FoldedAscii(line[start]) != first) {
            return true;
        }
        std::string_view name;
        std::string_view value;
        if (ParseKeyLine(line, &name, &value) && EqualsIgnoreAsciiCase(name, key)) {
            found = value;
            return false;
        }
        return true;
    });
    return found;
}

// text with every line end made LF and a final LF.
std::string WithLfLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 1);
    ForEachLine(text, [&](std::string_view line) {
        lines += line;
        lines += '\n';
        return true;
    });
    return lines;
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

template <typename Key, typename Value>
using FoldedMap = std::unordered_map<Key, Value, FoldedHash, FoldedEqual>;

struct Line {
    std::string raw;
    std::string key;  // trimmed as spelled; empty when the line is not a key line
    std::string value;
};

// The lines of a section that is being changed.
struct Body {
    std::vector<Line> lines;
    FoldedMap<std::string, std::size_t> keys;  // first line of each key

    static Body Parse(std::string_view text) {
        Body body;
        ForEachLine(text, [&](std::string_view raw) {
            Line line{std::string(raw), {}, {}};
            std::string_view key;
            std::string_view value;
            if (ParseKeyLine(raw, &key, &value)) {
                line.key = std::string(key);
                line.value = std::string(value);
                body.keys.try_emplace(line.key, body.lines.size());
            }
            body.lines.push_back(std::move(line));
            return true;
        });
        return body;
    }

    void IndexKeys() {
        keys.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].key.empty()) {
                keys.try_emplace(lines[i].key, i);
            }
        }
    }

    // cleaned holds no line break.
    void Set(std::string_view keyName, const std::string& cleaned) {
        const auto it = keys.find(keyName);
        if (it != keys.end()) {
            Line& line = lines[it->second];
            line.value = std::string(ReadableValue(cleaned));
            line.raw = line.key + "=" + cleaned;
            return;
        }
        // After the last key line, so trailing blank lines and comments stay where they were;
        // every indexed line lies before that point and keeps its position.
        std::size_t at = lines.size();
        while (at > 0 && lines[at - 1].key.empty()) {
            --at;
        }
        Line line;
        line.key = std::string(keyName);
        line.value = std::string(ReadableValue(cleaned));
        line.raw = line.key + "=" + cleaned;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        keys.emplace(std::string(keyName), at);
    }

    void DeleteKey(std::string_view keyName) {
        std::erase_if(lines, [&](const Line& line) {
            return !line.key.empty() && EqualsIgnoreAsciiCase(line.key, keyName);
        });
        IndexKeys();
    }

    void AppendTo(std::string* text) const {
        for (const Line& line : lines) {
            *text += line.raw;
            *text += '\n';
        }
    }
};

}  // namespace

std::uint32_t FoldedHash32(std::string_view text) {
    return static_cast<std::uint32_t>(FoldedHash()(text));
}

// Kept small: a task file holds one per task, and a module run pays for every one of them.
struct ProfileScan {
    struct Section {
        std::size_t begin = 0;         // the header line, or 0 for the lines before any header
        std::size_t bodyBegin = 0;     // after the header line
        std::uint32_t nameOffset = 0;  // from begin
        std::uint32_t nameSize = 0;
        std::uint32_t nextSameName = kNoSection;
        std::uint32_t hash = 0;
    };

    std::string text;
    std::vector<Section> sections;  // sections[0] holds the lines before the first header
    // Open addressing: index + 1 of the first section of each name; 0 is a free slot.
    std::vector<std::uint32_t> firstByName;

    std::string_view Name(std::size_t index) const {
        const Section& section = sections[index];
        return std::string_view(text).substr(section.begin + section.nameOffset, section.nameSize);
    }

    std::size_t End(std::size_t index) const {
        return index + 1 < sections.size() ? sections[index + 1].begin : text.size();
    }

    std::string_view Body(std::uint32_t index) const {
        const std::size_t bodyBegin = sections[index].bodyBegin;
        return std::string_view(text).substr(bodyBegin, End(index) - bodyBegin);
    }

    // The slot of name: the one holding its first section, or the free one it would take.
    std::size_t Slot(std::string_view name, std::uint32_t hash) const {
        const std::size_t mask = firstByName.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = firstByName[slot];
            if (held == 0 ||
                (sections[held - 1].hash == hash && EqualsIgnoreAsciiCase(Name(held - 1), name))) {
                return slot;
            }
        }
    }

    std::uint32_t First(std::string_view name) const {
        if (name.empty() || firstByName.empty()) {
            return kNoSection;
        }
        const std::uint32_t held = firstByName[Slot(name, FoldedHash32(name))];
        return held == 0 ? kNoSection : held - 1;
    }
};

std::shared_ptr<const ProfileScan> ScanProfileText(std::string text) {
    auto scan = std::make_shared<ProfileScan>();
    scan->text = std::move(text);
    const std::string_view bytes = scan->text;
    std::vector<ProfileScan::Section>& sections = scan->sections;
    sections.emplace_back();
    std::size_t position = 0;
    std::size_t named = 0;
    while (position < bytes.size()) {
        const std::size_t start = NextHeaderCandidate(bytes, position);
        if (start == bytes.npos) {
            break;
        }
        const std::size_t lineEnd = bytes.find('\n', start);
        const std::size_t next = lineEnd == bytes.npos ? bytes.size() : lineEnd + 1;
        const std::size_t lineStop = lineEnd == bytes.npos ? bytes.size() : lineEnd;
        std::string_view name;
        if (ParseHeader(WithoutLineEnd(bytes.substr(start, lineStop - start)), &name)) {
            ProfileScan::Section section;
            section.begin = start;
            section.bodyBegin = next;
            section.nameOffset = static_cast<std::uint32_t>(name.data() - bytes.data() - start);
            section.nameSize = static_cast<std::uint32_t>(name.size());
            section.hash = FoldedHash32(name);
            named += name.empty() ? 0 : 1;
            sections.push_back(section);
        }
        position = next;
    }
    std::size_t slots = 2;
    while (slots < named * 2) {
        slots *= 2;
    }
    scan->firstByName.assign(slots, 0);
    // From the last section back, each one heads its name's chain in turn: the chains end in
    // file order with the first section in the slot.
    for (std::size_t i = sections.size() - 1; i >= 1; --i) {
        if (sections[i].nameSize == 0) {
            continue;
        }
        std::uint32_t& held = scan->firstByName[scan->Slot(scan->Name(i), sections[i].hash)];
        sections[i].nextSameName = held == 0 ? kNoSection : held - 1;
        held = static_cast<std::uint32_t>(i + 1);
    }
    return scan;
}

namespace {

const std::shared_ptr<const ProfileScan>& EmptyScan() {
    static const auto* empty =
        new std::shared_ptr<const ProfileScan>(ScanProfileText(std::string()));
    return *empty;
}

// A changed section of the scan.
struct Edit {
    bool deleted = false;
    std::optional<Body> body;
};

// A section the file did not have.
struct Added {
    std::string name;
    Body body;
    bool deleted = false;
};

// A section: index into the scan's sections or into the added ones.
struct Where {
    bool added = false;
    std::size_t index = 0;
};

}  // namespace

struct ProfileDocument::Impl {
    std::shared_ptr<const ProfileScan> scan = EmptyScan();
    std::unordered_map<std::uint32_t, Edit> edits;
    std::vector<Added> added;
    FoldedMap<std::string, std::size_t> addedByName;  // live ones only
    mutable std::mutex foundMutex;
    mutable std::map<std::pair<const char*, std::size_t>, std::string> found;

    Impl() = default;
    Impl(const Impl& other)
        : scan(other.scan),
          edits(other.edits),
          added(other.added),
          addedByName(other.addedByName) {}
    Impl& operator=(const Impl&) = delete;

    std::optional<Where> FindSection(std::string_view section) const {
        const std::string_view name = TrimBlanks(section);
        // Deleting a section deletes every one of its name, so a live first one is the one.
        const std::uint32_t first = scan->First(name);
        if (first != kNoSection) {
            const auto edit = edits.find(first);
            if (edit == edits.end() || !edit->second.deleted) {
                return Where{false, first};
            }
        }
        const auto it = addedByName.find(name);
        if (it != addedByName.end()) {
            return Where{true, it->second};
        }
        return std::nullopt;
    }

    // The section's lines when it was taken apart; nullptr when its bytes are as scanned.
    const Body* ChangedBody(const Where& where) const {
        if (where.added) {
            return &added[where.index].body;
        }
        const auto edit = edits.find(static_cast<std::uint32_t>(where.index));
        return edit != edits.end() && edit->second.body ? &*edit->second.body : nullptr;
    }

    Body& MutableBody(const Where& where) {
        if (where.added) {
            return added[where.index].body;
        }
        Edit& edit = edits[static_cast<std::uint32_t>(where.index)];
        if (!edit.body) {
            edit.body = Body::Parse(scan->Body(static_cast<std::uint32_t>(where.index)));
        }
        return *edit.body;
    }

    std::optional<std::string_view> Value(const Where& where, std::string_view key) const {
        const std::string_view keyName = TrimBlanks(key);
        if (const Body* body = ChangedBody(where)) {
            const auto it = body->keys.find(keyName);
            if (it == body->keys.end()) {
                return std::nullopt;
            }
            return std::string_view(body->lines[it->second].value);
        }
        return FindInLines(scan->Body(static_cast<std::uint32_t>(where.index)), keyName);
    }

    Where Append(std::string_view name) {
        added.push_back(Added{std::string(name), {}, false});
        addedByName[std::string(name)] = added.size() - 1;
        return Where{true, added.size() - 1};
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
    return ProfileDocumentAccess::FromScan(ScanProfileText(std::string(text)));
}

ProfileDocument ProfileDocumentAccess::FromScan(std::shared_ptr<const ProfileScan> scan) {
    ProfileDocument document;
    document.m_impl->scan = std::move(scan);
    return document;
}

void ProfileDocumentAccess::Pieces(const ProfileDocument& document,
                                   std::vector<std::string_view>* pieces,
                                   std::deque<std::string>* owned) {
    const ProfileDocument::Impl& impl = *document.m_impl;
    const ProfileScan& scan = *impl.scan;
    const std::string_view bytes = scan.text;
    // Unchanged bytes go out as they are unless they need their line ends mended.
    auto addBytes = [&](std::size_t begin, std::size_t end) {
        const std::string_view part = bytes.substr(begin, end - begin);
        if (part.empty()) {
            return;
        }
        if (part.back() == '\n' && part.find('\r') == part.npos) {
            pieces->push_back(part);
        } else {
            pieces->push_back(owned->emplace_back(WithLfLineEnds(part)));
        }
    };
    // The changed sections in file order, not a look-up for each of thousands of sections.
    std::vector<std::uint32_t> changed;
    changed.reserve(impl.edits.size());
    for (const auto& [index, unused] : impl.edits) {
        changed.push_back(index);
    }
    std::sort(changed.begin(), changed.end());
    std::size_t unchangedFrom = 0;
    for (const std::uint32_t i : changed) {
        const auto edit = impl.edits.find(i);
        const ProfileScan::Section& section = scan.sections[i];
        addBytes(unchangedFrom, section.begin);
        unchangedFrom = scan.End(i);
        if (edit->second.deleted) {
            continue;
        }
        addBytes(section.begin, section.bodyBegin);
        if (edit->second.body) {
            std::string& text = owned->emplace_back();
            edit->second.body->AppendTo(&text);
            pieces->push_back(text);
        } else {
            addBytes(section.bodyBegin, scan.End(i));
        }
    }
    addBytes(unchangedFrom, bytes.size());
    for (const Added& section : impl.added) {
        if (section.deleted) {
            continue;
        }
        std::string& text = owned->emplace_back("[" + section.name + "]\n");
        section.body.AppendTo(&text);
        pieces->push_back(text);
    }
}

bool ProfileDocumentAccess::ChangesOnlyScannedSections(const ProfileDocument& document) {
    const ProfileDocument::Impl& impl = *document.m_impl;
    if (!impl.added.empty()) {
        return false;
    }
    for (const auto& [index, edit] : impl.edits) {
        if (edit.deleted) {
            return false;
        }
    }
    return true;
}

std::string ProfileDocument::Serialize() const {
    std::vector<std::string_view> pieces;
    std::deque<std::string> owned;
    ProfileDocumentAccess::Pieces(*this, &pieces, &owned);
    std::size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

const std::string* ProfileDocument::Find(std::string_view section, std::string_view key) const {
    const std::optional<Where> where = m_impl->FindSection(section);
    if (!where) {
        return nullptr;
    }
    if (const Body* body = m_impl->ChangedBody(*where)) {
        const auto it = body->keys.find(TrimBlanks(key));
        return it == body->keys.end() ? nullptr : &body->lines[it->second].value;
    }
    const std::optional<std::string_view> value = m_impl->Value(*where, key);
    if (!value) {
        return nullptr;
    }
    // The scanned bytes never change, so one copy per value serves every later call.
    const std::lock_guard<std::mutex> lock(m_impl->foundMutex);
    return &m_impl->found.try_emplace({value->data(), value->size()}, *value).first->second;
}

std::optional<std::string_view> ProfileDocument::Value(std::string_view section,
                                                       std::string_view key) const {
    const std::optional<Where> where = m_impl->FindSection(section);
    return where ? m_impl->Value(*where, key) : std::nullopt;
}

void ProfileDocument::ForEachEntry(
    std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    const std::optional<Where> where = m_impl->FindSection(section);
    if (!where) {
        return;
    }
    if (const Body* body = m_impl->ChangedBody(*where)) {
        for (const Line& line : body->lines) {
            if (!line.key.empty()) {
                visit(line.key, line.value);
            }
        }
        return;
    }
    ForEachLine(m_impl->scan->Body(static_cast<std::uint32_t>(where->index)),
                [&](std::string_view line) {
                    std::string_view key;
                    std::string_view value;
                    if (ParseKeyLine(line, &key, &value)) {
                        visit(key, value);
                    }
                    return true;
                });
}

bool ProfileDocument::HasSection(std::string_view section) const {
    return m_impl->FindSection(section).has_value();
}

std::vector<std::string> ProfileDocument::SectionNames() const {
    std::vector<std::string> names;
    const ProfileScan& scan = *m_impl->scan;
    for (std::size_t i = 1; i < scan.sections.size(); ++i) {
        const std::string_view name = scan.Name(i);
        if (name.empty() || scan.First(name) != i) {
            continue;
        }
        const auto edit = m_impl->edits.find(static_cast<std::uint32_t>(i));
        if (edit == m_impl->edits.end() || !edit->second.deleted) {
            names.emplace_back(name);
        }
    }
    for (const Added& section : m_impl->added) {
        if (!section.deleted) {
            names.push_back(section.name);
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> ProfileDocument::Entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> seen;
    ForEachEntry(section, [&](std::string_view key, std::string_view value) {
        if (seen.insert(key).second) {
            entries.emplace_back(key, value);
        }
    });
    return entries;
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) {
        return;
    }
    const std::string_view sectionName = TrimBlanks(section);
    std::string cleaned;
    cleaned.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n') {
            cleaned += c;
        }
    }
    const std::optional<Where> where = m_impl->FindSection(sectionName);
    m_impl->MutableBody(where ? *where : m_impl->Append(sectionName)).Set(TrimBlanks(key), cleaned);
}

void ProfileDocument::AddSection(std::string_view section) {
    if (!IsStorableSection(section) || HasSection(section)) {
        return;
    }
    m_impl->Append(TrimBlanks(section));
}

void ProfileDocument::DeleteKey(std::string_view section, std::string_view key) {
    const std::optional<Where> where = m_impl->FindSection(section);
    if (!where || !m_impl->Value(*where, key)) {
        return;
    }
    m_impl->MutableBody(*where).DeleteKey(TrimBlanks(key));
}

void ProfileDocument::DeleteSection(std::string_view section) {
    const std::string_view name = TrimBlanks(section);
    const ProfileScan& scan = *m_impl->scan;
    for (std::uint32_t i = scan.First(name); i != kNoSection; i = scan.sections[i].nextSameName) {
        Edit& edit = m_impl->edits[i];
        edit.deleted = true;
        edit.body.reset();
    }
    const auto it = m_impl->addedByName.find(name);
    if (it != m_impl->addedByName.end()) {
        Added& doomed = m_impl->added[it->second];
        doomed.deleted = true;
        doomed.body = Body();
        m_impl->addedByName.erase(it);
    }
}

namespace {

// The lines of one section, found in a file read piece by piece; bytes before the section are
// dropped as soon as they are looked at.
class SectionReader {
public:
    using Visit = std::function<void(std::string_view key, std::string_view value)>;
    SectionReader(std::string_view name, const Visit& visit) : m_name(name), m_visit(visit) {}

    bool done() const { return m_done; }

    // Looks at lines, whole ones only, holding no byte of the next.
    void Lines(std::string_view lines) {
        std::size_t position = 0;
        while (!m_done && position < lines.size()) {
            // Outside the section only header lines matter.
            const std::size_t lineStart =
                m_inside ? position : NextHeaderCandidate(lines, position);
            if (lineStart == lines.npos) {
                return;
            }
            const std::size_t end = lines.find('\n', lineStart);
            const std::string_view line = WithoutLineEnd(
                lines.substr(lineStart, end == lines.npos ? lines.npos : end - lineStart));
            position = end == lines.npos ? lines.size() : end + 1;
            std::string_view header;
            if (ParseHeader(line, &header)) {
                m_done = m_inside;
                m_inside = !m_done && !header.empty() && EqualsIgnoreAsciiCase(header, m_name);
                continue;
            }
            std::string_view key;
            std::string_view value;
            if (m_inside && ParseKeyLine(line, &key, &value)) {
                m_visit(key, value);
            }
        }
    }

private:
    std::string_view m_name;
    const Visit& m_visit;
    bool m_inside = false;
    bool m_done = false;
};

// Small enough to stay in the cache and below the allocator's threshold for mapping memory of
// its own (fresh mappings cost a page fault per page on every read), large enough that a
// system call costs little against the bytes it brings.
constexpr std::size_t kSectionReadChunk = 64 * 1024;

// Reads the file from descriptor's position to its end through one buffer, sized for the file
// when it is small. fresh(bytes) sees every read's bytes; while lines(text, offset, atEnd)
// returns true it sees the whole lines read so far (text starts at a line start, at offset in
// the file), and at the end the last line without its line end. Stops early once lines is done
// and fresh is not wanted. False with errno set when a read fails.
template <typename Fresh, typename Lines>
bool ReadInLines(int descriptor, bool wantFresh, Fresh&& fresh, Lines&& lines) {
    struct stat status {};
    std::size_t size = kSectionReadChunk;
    if (fstat(descriptor, &status) == 0 && status.st_size >= 0) {
        size = std::min(size, static_cast<std::size_t>(status.st_size) + 1);
    }
    std::string buffer(size, '\0');
    std::size_t filled = 0;  // bytes held, from a line start on
    std::uint64_t offset = 0;
    bool wantLines = true;
    for (;;) {
        if (filled == buffer.size()) {
            buffer.resize(buffer.size() * 2);  // a line longer than the buffer
        }
        const ssize_t got = read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        const bool atEnd = got == 0;
        const auto gotBytes = static_cast<std::size_t>(got);
        if (wantFresh && !atEnd) {
            fresh(std::string_view(buffer.data() + filled, gotBytes));
        }
        std::size_t whole = filled + gotBytes;
        if (!atEnd) {
            const void* lastEnd = memrchr(buffer.data() + filled, '\n', gotBytes);
            whole =
                lastEnd == nullptr
                    ? 0
                    : static_cast<std::size_t>(static_cast<const char*>(lastEnd) - buffer.data()) +
                          1;
        }
        filled += gotBytes;
        if (wantLines && whole > 0) {
            wantLines = lines(std::string_view(buffer.data(), whole), offset, atEnd);
        }
        if (atEnd || (!wantLines && !wantFresh)) {
            return true;
        }
        if (!wantLines) {
            filled = 0;
            continue;
        }
        std::memmove(buffer.data(), buffer.data() + whole, filled - whole);
        filled -= whole;
        offset += whole;
    }
}

}  // namespace

bool ReadProfileSection(
    const std::string& path, std::string_view section,
    const std::function<void(std::string_view key, std::string_view value)>& visit) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT;
    }
    SectionReader reader(TrimBlanks(section), visit);
    const bool ok = ReadInLines(
        descriptor, false, [](std::string_view) {},
        [&](std::string_view lines, std::uint64_t, bool) {
            reader.Lines(lines);
            return !reader.done();
        });
    close(descriptor);
    return ok;
}

bool LocateProfileSection(int descriptor, std::string_view section, ProfileSectionSpan* span) {
    const std::string_view name = TrimBlanks(section);
    *span = ProfileSectionSpan();
    char last = '\n';
    bool inside = false;
    const bool read = ReadInLines(
        descriptor, true,
        [&](std::string_view fresh) {
            span->plain = span->plain && fresh.find('\r') == fresh.npos;
            last = fresh.back();
            span->fileSize += fresh.size();
        },
        [&](std::string_view lines, std::uint64_t offset, bool) {
            std::size_t position = 0;
            while (position < lines.size()) {
                // Outside the section only header lines matter.
                const std::size_t lineStart =
                    inside ? position : NextHeaderCandidate(lines, position);
                if (lineStart == lines.npos) {
                    return true;
                }
                const std::size_t lineEnd = lines.find('\n', lineStart);
                const std::size_t lineStop = lineEnd == lines.npos ? lines.size() : lineEnd;
                const std::size_t next = lineEnd == lines.npos ? lines.size() : lineEnd + 1;
                std::string_view header;
                if (ParseHeader(WithoutLineEnd(lines.substr(lineStart, lineStop - lineStart)),
                                &header)) {
                    if (inside) {
                        span->end = offset + lineStart;
                        return false;
                    }
                    if (!header.empty() && EqualsIgnoreAsciiCase(header, name)) {
                        inside = true;
                        span->found = true;
                        span->begin = offset + lineStart;
                    }
                }
                if (inside) {
                    span->bytes.append(lines.substr(lineStart, next - lineStart));
                }
                position = next;
            }
            return true;
        });
    if (!read) {
        return false;
    }
    if (inside && span->end == 0) {
        span->end = span->fileSize;
    }
    span->plain = span->plain && last == '\n';
    return true;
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
