// INI reads and edits: a parse survives any bytes, a written document reads back as itself, and
// an edit of one section never changes another.

#include "fuzz/fuzz_support.h"

#include "platform/profile.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Section names are looked up without their leading and trailing blanks, as the document does.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Every section's entries by name, as a reader sees them.
std::vector<std::pair<std::string, Entries>> Snapshot(const platform::ProfileDocument& document) {
    std::vector<std::pair<std::string, Entries>> sections;
    for (const std::string& name : document.SectionNames()) {
        sections.emplace_back(name, document.Entries(name));
    }
    return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(48);
    const int edit = input.ConsumeIntegralInRange(0, 3);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const platform::ProfileDocument parsed = platform::ProfileDocument::Parse(text);
    // Writing is stable: what was written reads back to the same document.
    const std::string written = parsed.Serialize();
    const platform::ProfileDocument reread = platform::ProfileDocument::Parse(written);
    FUZZ_CHECK(reread.Serialize() == written, written);
    const auto before = Snapshot(reread);
    FUZZ_CHECK(before == Snapshot(parsed), written);

    platform::ProfileDocument edited = reread;
    switch (edit) {
        case 0:
            edited.Set(section, key, value);
            break;
        case 1:
            edited.DeleteKey(section, key);
            break;
        case 2:
            edited.DeleteSection(section);
            break;
        default:
            edited.AddSection(section);
            break;
    }
    const std::string afterText = edited.Serialize();
    const platform::ProfileDocument afterEdit = platform::ProfileDocument::Parse(afterText);
    FUZZ_CHECK(afterEdit.Serialize() == afterText, afterText);
    // What the edit says it stored reads back from the file.
    if (edit == 0 && platform::ProfileDocument::IsStorableSection(section) &&
        platform::ProfileDocument::IsStorableKey(key)) {
        const std::string* inMemory = edited.Find(section, key);
        const std::string* onDisk = afterEdit.Find(section, key);
        FUZZ_CHECK(inMemory != nullptr && onDisk != nullptr && *inMemory == *onDisk, afterText);
    }
    // Every other section reads exactly as before.
    const auto after = Snapshot(afterEdit);
    for (const auto& original : before) {
        const std::string& name = original.first;
        if (SameNameIgnoringCase(name, TrimBlanks(section))) {
            continue;
        }
        const bool kept = std::any_of(after.begin(), after.end(),
                                      [&](const auto& other) { return other == original; });
        FUZZ_CHECK(kept, name + "\n----\n" + written + "----\n" + afterText);
    }
    return 0;
}
