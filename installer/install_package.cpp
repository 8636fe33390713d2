/*
 * Gathers the package's file set and reads and writes an installation's record of what it
 * installed. PackageFiles takes the fixed program names and the icon when present, then scans the
 * package folder for dialog libraries and its alarm folder for sounds. The list is read and
 * written in the folder as kInstalledFileList. Both directions pass each entry through
 * IsSafeRelativePath, so only relative paths that stay inside the folder are ever written or
 * returned.
 */
#include "installer/install_package.h"

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/text.h"

#include <algorithm>
#include <set>

namespace {

// Walks the "/"-separated elements and rejects any that is empty, "." or ".."; "alarm/a.wav"
// passes, while "alarm//a.wav" and "a/../b" fail. The loop runs while start <= size so the last
// element is tested as well.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view element = path.substr(start, end - start);
        if (element.empty() || element == "." || element == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool IsSoundFile(std::string_view name) {
    // size > 4 keeps a file named just ".wav" out; the extension is compared in lower case, so
    // "BELL.WAV" counts.
    return name.size() > 4 && platform::ToLowerAscii(name.substr(name.size() - 4)) == ".wav";
}

// Names in a fixed order, so two installations of one package list their files alike.
std::vector<std::string> SortedNames(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> PackageFiles(const std::string& packageDir) {
    std::vector<std::string> files;
    for (std::string_view program : kSuitePrograms) {
        if (platform::IsRegularFile(packageDir + std::string(program))) {
            files.emplace_back(program);
        }
    }
    if (platform::IsRegularFile(packageDir + std::string(kApplicationIcon))) {
        files.emplace_back(kApplicationIcon);
    }
    std::vector<std::string> libraries;
    for (const platform::FolderEntry& entry : platform::ListFolder(packageDir)) {
        // The size test keeps a file named exactly "-gui.so" out.
        if (entry.isRegularFile && entry.name.size() > kDialogLibrarySuffix.size() &&
            entry.name.ends_with(kDialogLibrarySuffix)) {
            libraries.push_back(entry.name);
        }
    }
    std::vector<std::string> sounds;
    const std::string alarm(kAlarmFolder);
    for (const platform::FolderEntry& entry : platform::ListFolder(packageDir + alarm)) {
        if (entry.isRegularFile && IsSoundFile(entry.name)) {
            sounds.push_back(alarm + "/" + entry.name);
        }
    }
    // Programs and the icon keep the fixed order above; the libraries, then the sounds, follow,
    // each group sorted by name.
    for (auto* group : {&libraries, &sounds}) {
        for (std::string& name : SortedNames(*group)) {
            files.push_back(std::move(name));
        }
    }
    return files;
}

std::vector<std::string> ReadInstalledFileList(const std::string& folder) {
    std::vector<std::string> files;
    std::string text;
    if (platform::ReadWholeFile(folder + std::string(kInstalledFileList), &text) !=
        platform::FileState::Present) {
        return files;
    }
    std::size_t start = 0;
    // Splits on LF, takes a last line that has no LF, and drops the CR of CRLF lines. A list that
    // is missing or unreadable gives an empty result instead of an error.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (IsSafeRelativePath(line)) {
            files.push_back(std::move(line));
        }
    }
    return files;
}

bool WriteInstalledFileList(const std::string& folder, const std::vector<std::string>& files,
                            std::string* error) {
    std::string text;
    std::set<std::string> seen;
    for (const std::string& file : files) {
        // insert(...).second is false for a path already seen, so only its first occurrence is
        // written; a path holding LF would break the one-per-line format and is skipped.
        if (IsSafeRelativePath(file) && file.find('\n') == std::string::npos &&
            seen.insert(file).second) {
            text += file + "\n";
        }
    }
    // The text is handed on even when it is empty, with mode 0644.
    return platform::ReplaceFileWith(folder + std::string(kInstalledFileList), text, 0644, error);
}
