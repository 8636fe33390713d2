#pragma once

// Whole-file reads and replacements for the settings files the console edits. A replacement goes
// through a temporary file beside the target and a rename, so a reader sees the old file or the
// new one, never a part, and a failed write leaves the old file as it was.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileState { Missing, Present, Unreadable };

// The whole file into *text. Missing when there is no file (not an error); Unreadable with the
// system's text in *error for any other failure.
FileState ReadWholeFile(const std::string& path, std::string* text, std::string* error = nullptr);

// Replaces path with text atomically (temporary file, flush, rename). An existing file keeps its
// mode; a new one gets newMode. False with the system's text when anything fails; the old file
// is then untouched and no temporary file is left.
bool ReplaceFileWith(const std::string& path, std::string_view text, unsigned newMode = 0600,
                     std::string* error = nullptr);

// As ReplaceFileWith, but the file gets mode whatever it had before.
bool WriteFileWithMode(const std::string& path, std::string_view text, unsigned mode,
                       std::string* error = nullptr);

// As WriteFileWithMode, the file's text given as pieces written one after the other.
bool WritePiecesWithMode(const std::string& path, const std::vector<std::string_view>& pieces,
                         unsigned mode, std::string* error = nullptr);

// Appends text to path (made with mode 0666 less the umask when missing) in one write, so
// concurrent appenders never split it. A write that stops part-way (a full disk) takes its part
// back unless another writer has appended since, so a failure leaves no broken line. 0, or the
// error number.
int AppendWhole(const std::string& path, std::string_view text);

// As AppendWhole, for a private file whose name others may tamper with: the file is made 0600
// (an existing one too, where it is not 0600 already, before the text goes in; one that cannot be
// made so takes nothing), and a symbolic link, a second name of another file or anything but a
// regular file at path is removed first, so the text goes into a regular file of that name, never
// through a link. 0, or the error number (nothing written then).
int AppendWholePrivate(const std::string& path, std::string_view text);

// The permission bits of the file at path; -1 when it cannot be examined.
int FileMode(const std::string& path);

// Whether the file can be opened for reading; false with the system's text.
bool CanReadFile(const std::string& path, std::string* error = nullptr);

// Removes a file; a missing file counts as removed. False with the system's text otherwise.
bool RemoveFile(const std::string& path, std::string* error = nullptr);

}  // namespace platform
