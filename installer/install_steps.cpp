/*
 * Carries out an installation as a chain of steps that Install runs in order, stopping at the
 * first false: folders, package copy, module registration, the two uninstall-entry values, and
 * shortcuts. The removal reuses the registration and shortcut steps with removing set. Texts meant
 * for the user go to the report callback, while copy and start failures are printed only to
 * standard error. Paths are joined with InFolder, so a folder given with or without a trailing "/"
 * yields the same paths.
 */
#include "installer/install_steps.h"

// Implementation notes
// - Windows' run-once values, which removed the folder at the next start after an uninstallation,
//   have no counterpart: the removal is complete at once, so an installation has none to cancel.
// - Programs are replaced through a rename because a running program cannot be written in place
//   (ETXTBSY); its process keeps the old file until it ends.

#include "installer/desktop_entry.h"
#include "installer/install_package.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <cstdio>
#include <set>
#include <vector>

namespace {

// Quoted by the rules the command-line splitter undoes: backslashes before a quote doubled.
std::string QuoteCommandWord(std::string_view word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    quoted += '"';
    return quoted;
}

}  // namespace

std::string InFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    // An empty folder yields "/" + name.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + std::string(name);
}

std::string UninstallCommand(const std::string& folder) {
    // For "/home/a/Korvane" this gives "\"/home/a/Korvane/kvinstall\" /u", the exact string that
    // the removal compares against the stored uninstall value.
    return QuoteCommandWord(InFolder(folder, kInstallerProgram)) + " /u";
}

bool Install(const std::string& packageDir, const std::string& folder, const ReportError& report) {
    // The shortcuts come last so they point at a console that has already been copied. Because of
    // the short-circuit, whatever earlier steps did stays in place when a later one fails.
    return CreateInstallFolders(folder, report) && CopyInstallPackage(packageDir, folder) &&
           RunModuleRegistration(folder, false, report) &&
           WriteSetupValue(kDisplayNameValue, kProductName) &&
           WriteSetupValue(kUninstallStringValue, UninstallCommand(folder)) &&
           UpdateShortcuts(folder, false, report);
}

bool CreateInstallFolders(const std::string& folder, const ReportError& report) {
    std::string error;
    // Once made is false, the remaining MakeFolder calls are skipped, so error keeps the reason of
    // the first failure.
    bool made = platform::MakeFolderTree(folder, &error);
    for (const char* sub : {"alarm", "log", "work"}) {
        made = made && platform::MakeFolder(InFolder(folder, sub), &error);
    }
    if (!made) {
        report(std::string(kFolderFailedText) + error);
    }
    return made;
}

bool CopyInstallPackage(const std::string& packageDir, const std::string& folder) {
    const std::vector<std::string> files = PackageFiles(packageDir);
    const std::set<std::string> present(files.begin(), files.end());
    for (std::string_view required : {kConsoleProgram, kInstallerProgram}) {
        if (present.count(std::string(required)) == 0) {
            std::fprintf(stderr, "kvinstall: the package %s holds no %s\n", packageDir.c_str(),
                         std::string(required).c_str());
            return false;
        }
    }
    // Listed before copying, so even a copy that stops half-way can be removed again.
    std::vector<std::string> listed = ReadInstalledFileList(InFolder(folder, ""));
    // Earlier entries are kept and the new files appended, with repeats dropped on writing, so
    // files from an older package stay listed for removal.
    listed.insert(listed.end(), files.begin(), files.end());
    std::string error;
    if (!WriteInstalledFileList(InFolder(folder, ""), listed, &error)) {
        std::fprintf(stderr, "kvinstall: cannot write the installed-file list: %s\n",
                     error.c_str());
        return false;
    }
    for (const std::string& file : files) {
        // packageDir ends in "/", so a plain concatenation forms the source path.
        if (!platform::CopyFileReplacing(packageDir + file, InFolder(folder, file), &error)) {
            std::fprintf(stderr, "kvinstall: cannot copy %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

bool RunModuleRegistration(const std::string& folder, bool removing, const ReportError& report) {
    for (std::string_view module : kModulePrograms) {
        const std::string program = InFolder(folder, module);
        platform::ChildProcess child;
        std::string error;
        // The module gets its own path as the first argument, then "/install" or "/uninstall" with
        // "/s".
        if (!child.Start(
                std::vector<std::string>{program, removing ? "/uninstall" : "/install", "/s"},
                &error)) {
            std::fprintf(stderr, "kvinstall: cannot start %s: %s\n", program.c_str(),
                         error.c_str());
            return false;
        }
        const platform::ExitStatus status = child.Wait();
        // A signal or a nonzero exit ends the run, and the modules before it stay registered.
        if (status.signalled || status.code != 0) {
            report(std::string(kRegistrationFailedText));
            return false;
        }
    }
    return true;
}

bool CreateShortcut(const std::string& target, const std::string& icon, const std::string& linkFile,
                    unsigned mode) {
    // A linkFile without any "/" fails before anything is written, leaving error empty in the
    // message.
    const std::size_t slash = linkFile.rfind('/');
    std::string error;
    if (slash == std::string::npos ||
        !platform::MakeFolderTree(linkFile.substr(0, slash), &error) ||
        !platform::WriteFileWithMode(linkFile, DesktopEntryText(target, icon), mode, &error)) {
        std::fprintf(stderr, "kvinstall: cannot write %s: %s\n", linkFile.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool UpdateShortcuts(const std::string& folder, bool removing, const ReportError& report) {
    const std::string target = InFolder(folder, kConsoleProgram);
    const std::string desktopLink = InFolder(DesktopFolder(), kShortcutFileName);
    const std::string menuLink = InFolder(ApplicationsFolder(), kShortcutFileName);
    if (removing) {
        // Only an entry whose Exec line starts this folder's console is removed, and removal
        // reports true even when a file could not be deleted.
        for (const std::string& link : {desktopLink, menuLink}) {
            std::string text;
            // Another installation's shortcut of the same name stays.
            if (platform::ReadWholeFile(link, &text) == platform::FileState::Present &&
                DesktopEntryStarts(text, target)) {
                platform::RemoveFile(link);
            }
        }
        return true;
    }
    // Desktops start a launcher on the desktop only when it is executable.
    const std::string icon = InFolder(folder, kApplicationIcon);
    // When the desktop entry fails, the menu entry is not attempted.
    if (!CreateShortcut(target, icon, desktopLink, 0755) ||
        !CreateShortcut(target, icon, menuLink, 0644)) {
        report(std::string(kShortcutFailedText));
        return false;
    }
    return true;
}

bool WriteSetupValue(std::string_view name, std::string_view text) {
    // Both values land under kUninstallKey in the default settings store.
    return platform::SettingsStore::Default().SetString(kUninstallKey, name, text);
}
