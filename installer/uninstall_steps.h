#pragma once

// The removal of an installation, run from the installed kvinstall on its own folder.

#include "installer/install_steps.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kSettingsTreeKey = "Delmora\\KV";
inline constexpr std::string_view kUninstallSubkey =
    "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvan";
inline constexpr std::string_view kConsoleRunningText =
    "Korvane Version 1.0 のコンソールが実行中のため、アンインストールできません。\n"
    "コンソールを終了してから、もう一度アンインストールして下さい。";

inline constexpr std::string_view kNotInstalledText =
    "このフォルダには Korvane Version 1.0 がインストールされていないため、"
    "アンインストールできません。";

// Removes the installation in folder (absolute, no trailing "/"): the module registrations, the
// settings tree, the shortcuts, the installed files, the uninstall entry. False, with nothing
// removed and the reason reported, when folder holds no installation (no installed-file list: a
// package folder, say) or while a console of this installation runs; otherwise true, whatever
// single steps could not do.
bool Uninstall(const std::string& folder, const ReportError& report);

// True while the console program of folder runs.
bool IsConsoleRunning(const std::string& folder);

// Deletes the key below "SOFTWARE" with everything under it; false when it was not there.
bool DeleteKeyTree(std::string_view subkey);

// Deletes what the installation put into folder: the files of its installed-file list, the
// suite's programs and dialog libraries, the list itself; then the alarm, log and work folders
// and the folder itself, each only when empty. Anything else (the user's files, the task data
// and logs) stays, and with it the folders that hold it.
void DeleteInstallTree(const std::string& folder);
