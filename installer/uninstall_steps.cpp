#include "installer/uninstall_steps.h"

// Implementation notes
// - Windows could not delete the running installer nor its folder, so it left run-once commands
//   for the next start and offered a restart. Linux deletes files in use, so everything goes at
//   once and nothing is left for a restart.
// - A console of this installation would lose its program files under it; the removal waits
//   until it ends. Consoles of other installations do not matter.

#include "installer/desktop_entry.h"
#include "installer/install_package.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/process_list.h"
#include "platform/registry.h"

#include <vector>

bool IsConsoleRunning(const std::string& folder) {
    return !platform::ProcessesRunningProgram(InFolder(folder, kConsoleProgram)).empty();
}

bool DeleteKeyTree(std::string_view subkey) {
    return platform::SettingsStore::Default().DeleteKeyTree("SOFTWARE\\" + std::string(subkey));
}

void DeleteInstallTree(const std::string& folder) {
    std::vector<std::string> doomed = ReadInstalledFileList(InFolder(folder, ""));
    for (std::string_view program : kSuitePrograms) {
        doomed.emplace_back(program);
    }
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (entry.isRegularFile && entry.name.size() > kDialogLibrarySuffix.size() &&
            entry.name.ends_with(kDialogLibrarySuffix)) {
            doomed.push_back(entry.name);
        }
    }
    doomed.emplace_back(kInstalledFileList);
    for (const std::string& file : doomed) {
        const std::string path = InFolder(folder, file);
        if (platform::IsRegularFile(path)) {
            platform::RemoveFile(path);
        }
    }
    for (const char* sub : {"alarm", "log", "work"}) {
        platform::RemoveEmptyFolder(InFolder(folder, sub));
    }
    platform::RemoveEmptyFolder(folder);
}

bool Uninstall(const std::string& folder, const ReportError& report) {
    // Started from the package folder, the removal would take the built programs with it.
    if (!platform::IsRegularFile(InFolder(folder, kInstalledFileList))) {
        report(std::string(kNotInstalledText));
        return false;
    }
    if (IsConsoleRunning(folder)) {
        report(std::string(kConsoleRunningText));
        return false;
    }
    // A module that fails leaves its entry, which the settings tree takes with it anyway.
    RunModuleRegistration(folder, true, report);
    DeleteKeyTree(kSettingsTreeKey);
    UpdateShortcuts(folder, true, report);
    DeleteInstallTree(folder);
    // The entry goes unless it names another installation, made later into another folder.
    const auto command =
        platform::SettingsStore::Default().QueryString(kUninstallKey, kUninstallStringValue);
    if (!command || *command == UninstallCommand(folder)) {
        DeleteKeyTree(kUninstallSubkey);
    }
    return true;
}
