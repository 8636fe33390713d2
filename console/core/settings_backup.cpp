#include "console/core/settings_backup.h"

// Implementation notes
// - Cancel restores from memory, so a backup the disk refused (full, read-only folder) does not
//   cost the operator the file; the backup file exists only for a console that dies with the
//   sheet open.
// - The file is put back through a temporary file and a rename: a failed restore leaves the
//   current file whole, and the backup stays for the operator.

#include "platform/file.h"

SettingsBackupFile::SettingsBackupFile(std::string realPath, std::string backupPath)
    : m_realPath(std::move(realPath)), m_backupPath(std::move(backupPath)) {}

bool SettingsBackupFile::Take(std::string* error) {
    m_backupWritten = false;
    std::string readError;
    switch (platform::ReadWholeFile(m_realPath, &m_original, &readError)) {
        case platform::FileState::Missing:
            m_state = State::Missing;
            // A backup left by an earlier console must not pass for this file's.
            return platform::RemoveFile(m_backupPath, error);
        case platform::FileState::Unreadable:
            m_state = State::Unreadable;
            if (error != nullptr) {
                *error = readError;
            }
            return false;
        case platform::FileState::Present:
            break;
    }
    m_state = State::Present;
    const int mode = platform::FileMode(m_realPath);
    m_mode = mode >= 0 ? static_cast<unsigned>(mode) : 0600u;
    // The copy is the owner's alone whatever the file allows: it may hold credentials.
    m_backupWritten = platform::WriteFileWithMode(m_backupPath, m_original, m_mode & 0700u, error);
    return m_backupWritten;
}

void SettingsBackupFile::Discard() {
    if (m_state != State::NotTaken) {
        platform::RemoveFile(m_backupPath);
    }
}

bool SettingsBackupFile::Restore(std::string* error) {
    bool restored = true;
    std::string current;
    const platform::FileState now = platform::ReadWholeFile(m_realPath, &current);
    switch (m_state) {
        case State::NotTaken:
            return true;
        case State::Unreadable:
            // Nothing known to put back: the file stays as it is.
            return true;
        case State::Missing:
            restored = platform::RemoveFile(m_realPath, error);
            break;
        case State::Present:
            if (now != platform::FileState::Present || current != m_original ||
                platform::FileMode(m_realPath) != static_cast<int>(m_mode)) {
                restored = platform::WriteFileWithMode(m_realPath, m_original, m_mode, error);
            }
            break;
    }
    if (restored) {
        platform::RemoveFile(m_backupPath);
    }
    return restored;
}
