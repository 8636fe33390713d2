#pragma once

// Folders and whole-file copies for the installer: what it creates, copies and removes, with the
// system's text for every failure.

#include <string>
#include <vector>

namespace platform {

// The user's home folder: $HOME when set, else the password database's entry; no trailing "/".
std::string HomeDirectory();

// Creates one folder (mode 0755 less the umask). A folder already there counts as made; anything
// else already there gives false with the text for "not a directory", a failed mkdir with the
// system's text.
bool MakeFolder(const std::string& path, std::string* error = nullptr);
// Creates the folder and every missing parent, as MakeFolder does for each.
bool MakeFolderTree(const std::string& path, std::string* error = nullptr);

bool IsFolder(const std::string& path);
// A regular file (a link to one counts).
bool IsRegularFile(const std::string& path);

// Removes the folder only when it is empty; false otherwise (the folder is then untouched).
bool RemoveEmptyFolder(const std::string& path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    bool isRegularFile = false;
};
// The entries of a folder other than "." and "..", in the order the system gives them; empty when
// it cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& path);

// Copies source over target through a temporary file beside target and a rename, so a running
// program at target is replaced rather than overwritten in place, and a failed copy leaves the
// old target whole. The copy gets the source's permission bits and, where this process may set
// them, its file capabilities. False with the system's text.
bool CopyFileReplacing(const std::string& source, const std::string& target,
                       std::string* error = nullptr);

}  // namespace platform
