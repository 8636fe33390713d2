#pragma once

// A file that one process at a time works on: opened and held under an exclusive advisory lock
// (flock). The kernel drops the lock when its holder dies, however it dies, so a file whose
// holder was killed can be taken again by another process, and never by two at once.

#include <string>

namespace platform {

enum class LockResult {
    Locked,      // this object holds the lock on the file the path names now
    Missing,     // no such file, or it was removed or replaced while the lock was taken
    Busy,        // another holder has it
    NotRegular,  // a link, a folder, a FIFO...: never opened for reading or locked
    Failed,      // any other failure (the system's text in *error)
};

class LockedFile {
public:
    LockedFile() = default;
    // Releases the lock.
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens path for reading without following a link or waiting, and takes its lock without
    // waiting.
    LockResult TryLock(const std::string& path, std::string* error = nullptr);
    bool IsLocked() const { return m_fd >= 0; }
    // The whole file, read through the locked descriptor; false with the system's text.
    bool ReadAll(std::string* text, std::string* error = nullptr);
    // Removes the file while its lock is still held, then releases it; a name already gone
    // counts as removed. False with the system's text (the lock is released all the same).
    bool Remove(std::string* error = nullptr);
    void Release();

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace platform
