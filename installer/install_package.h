#pragma once

// What an installation is made of: the programs, dialog libraries and alarm sounds of the package
// folder, and the list of them that each installation keeps for its removal.

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kConsoleProgram = "kv";
inline constexpr std::string_view kInstallerProgram = "kvinstall";
// Registered in this order, and removed in it too.
inline constexpr std::array<std::string_view, 6> kModulePrograms{"kvping", "kvport", "kvhtml",
                                                                 "kvftp",  "kvsmtp", "kvpop3"};
inline constexpr std::array<std::string_view, 9> kSuitePrograms{
    "kv", "kvping", "kvport", "kvhtml", "kvftp", "kvsmtp", "kvpop3", "kvsmail", "kvinstall"};
inline constexpr std::string_view kDialogLibrarySuffix = "-gui.so";
inline constexpr std::string_view kAlarmFolder = "alarm";
// The application icon, which the shortcuts name.
inline constexpr std::string_view kApplicationIcon = "korvane.png";
// The installation's own record of the files it put into the folder, one relative path a line.
inline constexpr std::string_view kInstalledFileList = "kvinstall.files";

// The package's files as paths relative to packageDir, which ends in "/": the suite's programs
// that are present, the application icon, every "*-gui.so" beside them and every "alarm/*.wav".
// Data files, logs and anything else in the package folder are not part of it.
std::vector<std::string> PackageFiles(const std::string& packageDir);

// The installed-file list of folder (ending in "/"); entries that could lead outside the folder
// (absolute, "..", empty elements) are dropped. Empty when there is none.
std::vector<std::string> ReadInstalledFileList(const std::string& folder);
// Replaces the list with files, keeping the order and dropping repeats.
bool WriteInstalledFileList(const std::string& folder, const std::vector<std::string>& files,
                            std::string* error = nullptr);
