#pragma once

// Named objects shared by the programs of one user: each is a lock file under
// NamedObjectDirectory(). The kernel drops a dead process's locks, so a crashed holder never
// leaves an object taken; descriptors are close-on-exec, so children never keep one alive.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// $XDG_RUNTIME_DIR/korvane/, else /tmp/korvane-<uid>/, else (when another user took that name)
// <home>/.cache/korvane/; created with mode 0700 and refused when it is a link or not ours.
// Trailing "/"; empty when none is usable, with the reason in *error.
std::string NamedObjectDirectory(std::string* error);
std::string NamedObjectDirectory();

// True when the object directory is usable and each named lock file is either missing or a
// regular file; false with a text naming the file (a link, a FIFO, another user's folder...).
bool CheckNamedObjects(std::initializer_list<std::string_view> names, std::string* error);

// One lock of count 1: a semaphore of count 1, or the owner side of an existence mutex.
class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock();
    NamedLock(NamedLock&& other) noexcept;
    NamedLock& operator=(NamedLock&& other) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Creates or opens the object. False with a text naming the reason when the file cannot be
    // opened (no usable object directory, a name holding "/", a link or not a regular file).
    bool Open(std::string_view name, std::string* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    // Blocks until held. False only when the lock call itself fails.
    bool Acquire();
    // Waits at most timeoutMs for it; false when it stayed taken, the lock call failed or a stop
    // signal came (stop_signal.h).
    bool AcquireWithin(std::uint32_t timeoutMs);
    // False when another holder has it, and also for the instant another process tests the
    // object's existence: an existence owner should take it with Acquire.
    bool TryAcquire();
    void Release();
    void Close();

private:
    int m_fd = -1;
    bool m_held = false;
};

// True while some process holds the object's lock (an existence mutex "exists").
// Many processes may test at once without disturbing one another.
bool NamedObjectExists(std::string_view name);

// A semaphore of several units: one lock file per unit ("<name>.<n>").
class NamedSlots {
public:
    NamedSlots() = default;
    ~NamedSlots();
    NamedSlots(const NamedSlots&) = delete;
    NamedSlots& operator=(const NamedSlots&) = delete;

    // Names the object's units; false with the system's text for a bad name or count, or when
    // the object directory is unusable.
    bool Open(std::string_view name, int count, std::string* error = nullptr);
    // Takes the first free unit without waiting; false when all are taken. An object holds at
    // most one unit: while it holds one, this returns true at once.
    bool TryAcquireAny();
    // Gives back the unit this object holds.
    void Release();
    void Close();

private:
    std::string m_name;
    int m_count = 0;
    int m_heldFd = -1;
};

}  // namespace platform
