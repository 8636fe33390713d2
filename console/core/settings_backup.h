#pragma once

// What a settings page needs so that Cancel puts its file back exactly as it was when the page
// was first shown: the file's bytes (or its absence) and mode kept in memory, and a backup file
// beside it in case the console ends while the sheet is open.

#include <string>
#include <string_view>

// The backup files of the sheet's file pages, in the program directory.
inline constexpr std::string_view kSmtpListBackupFile = "korvanet.ud0";
inline constexpr std::string_view kMailAccountBackupFile = "korvanet.ud1";
inline constexpr std::string_view kMailTemplateBackupFile = "korvanet.ud2";

class SettingsBackupFile {
public:
    SettingsBackupFile(std::string realPath, std::string backupPath);

    // At the page's first showing: remembers the file and writes the backup with the file's own
    // mode (a stale backup goes when there is no file). False with the reason when no backup file
    // could be written; Restore still works from what was remembered.
    bool Take(std::string* error = nullptr);
    // After OK wrote the real file: the backup goes.
    void Discard();
    // Cancel: the file as Take found it (or no file). A file that already is so is not written.
    // False with the reason when it cannot be put back: the backup and the current file are then
    // both kept.
    bool Restore(std::string* error = nullptr);

    bool taken() const { return m_state != State::NotTaken; }
    const std::string& realPath() const { return m_realPath; }
    const std::string& backupPath() const { return m_backupPath; }

private:
    enum class State { NotTaken, Missing, Present, Unreadable };

    std::string m_realPath;
    std::string m_backupPath;
    State m_state = State::NotTaken;
    std::string m_original;
    unsigned m_mode = 0600;
    bool m_backupWritten = false;
};
