#pragma once

// Shared by the profile sources only: the scan of a file's bytes into sections, the document over
// a scan, and the pieces a document's text is written from.

#include "platform/profile.h"

#include <cstdint>
#include <deque>
#include <sys/stat.h>

namespace platform {

struct ProfileScan;

// Finds the sections of text (one pass over its bytes); the scan keeps text.
std::shared_ptr<const ProfileScan> ScanProfileText(std::string text);

struct ProfileDocumentAccess {
    static ProfileDocument FromScan(std::shared_ptr<const ProfileScan> scan);
    // The document's text in order, as views into the document and into *owned; both must
    // outlive the pieces and the document must not change meanwhile.
    static void Pieces(const ProfileDocument& document, std::vector<std::string_view>* pieces,
                       std::deque<std::string>* owned);
    // Whether the edits since the scan changed only sections the scan holds, deleting none.
    static bool ChangesOnlyScannedSections(const ProfileDocument& document);
};

// Where the first section of a name lies in a file, found by reading it once from its start.
struct ProfileSectionSpan {
    bool found = false;
    // No CR anywhere and a final LF: the bytes outside the section are as a rewrite leaves them.
    bool plain = true;
    std::uint64_t begin = 0;  // the header line
    std::uint64_t end = 0;    // the next header line, or the file's end
    std::uint64_t fileSize = 0;
    std::string bytes;  // [begin, end)
};

// Reads the file from descriptor's start to its end; false with errno set when it cannot.
bool LocateProfileSection(int descriptor, std::string_view section, ProfileSectionSpan* span);

// Reads the rest of the file into *text, expecting about sizeHint bytes; false with errno set.
bool ReadProfileBytes(int descriptor, std::size_t sizeHint, std::string* text);

// The cached document of path when the cache holds one read from the file status names; nullptr
// otherwise.
std::shared_ptr<const ProfileDocument> CachedProfile(const std::string& path,
                                                     const struct stat& status);

}  // namespace platform
