#pragma once

// The installation steps and the module registration and shortcut routines the removal shares.
// Each step returns false at the first failure and leaves what it did; a step that has something
// to tell the user hands the text to report (the dialog shows it in an error box).

#include <functional>
#include <string>
#include <string_view>

using ReportError = std::function<void(const std::string& text)>;

inline constexpr std::string_view kProductName = "Korvane Version 1.0";
inline constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvan";
inline constexpr std::string_view kDisplayNameValue = "DisplayName";
inline constexpr std::string_view kUninstallStringValue = "UninstallString";

inline constexpr std::string_view kFolderFailedText =
    "インストール先にフォルダを作成できませんでした。\n理由 : ";
inline constexpr std::string_view kRegistrationFailedText = "追加モジュールの登録に失敗しました。";
inline constexpr std::string_view kShortcutFailedText = "ショートカットの作成に失敗しました。";

// The whole installation from packageDir (ending in "/") into folder (absolute, no trailing "/"):
// folders, package copy, module registration, uninstall entry, shortcuts.
bool Install(const std::string& packageDir, const std::string& folder, const ReportError& report);

// The folder and every missing parent, then its alarm, log and work folders; existing ones are
// accepted. A failure is reported with the system's reason.
bool CreateInstallFolders(const std::string& folder, const ReportError& report);

// Copies every package file into folder, each through a temporary name and a rename, and records
// them in the folder's installed-file list first. The console and the installer must be in the
// package. A failed copy is not reported (the reason goes to standard error).
bool CopyInstallPackage(const std::string& packageDir, const std::string& folder);

// Runs "<module> /install /s" (or "/uninstall /s") for each check module in folder, one at a
// time in the fixed order, and wants exit code 0 from each. A module not in the folder is skipped
// until every module is built. A module that ends otherwise is reported and ends the run.
bool RunModuleRegistration(const std::string& folder, bool removing, const ReportError& report);

// Creates the desktop and menu entries that start folder's console, or removes those of them
// that start it. A failed creation is reported.
bool UpdateShortcuts(const std::string& folder, bool removing, const ReportError& report);
// Writes one desktop entry starting target, with the icon file icon, at linkFile, creating its
// folder when missing.
bool CreateShortcut(const std::string& target, const std::string& icon, const std::string& linkFile,
                    unsigned mode);

// One value of the uninstall entry.
bool WriteSetupValue(std::string_view name, std::string_view text);

// "<folder>/kvinstall" quoted for the command-line splitter, followed by " /u".
std::string UninstallCommand(const std::string& folder);

// folder + "/" + name.
std::string InFolder(const std::string& folder, std::string_view name);
